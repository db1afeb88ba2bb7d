// The caller's YRD_SIMD for the test programs under node: emscripten's programs see only the
// variables put into ENV before they start.
Module['preRun'] = [function () {
  if (process.env.YRD_SIMD !== undefined) ENV['YRD_SIMD'] = process.env.YRD_SIMD;
}];

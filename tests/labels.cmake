# tests/labels.cmake: which tests are slow or run programs, for the native builds (tests/CMakeLists.txt)
# and the WebAssembly build under node (tests/wasm/CMakeLists.txt).
# Labels, one per test: tools for the tests that run the show's programs or other programs
# (yrd-make-data, yrd-capture, the show itself, yrd-peek, Python, ImageMagick, ffmpeg), slow for
# the other tests over about a second and a half on 2 cores while others run (long comparisons
# with a slow reference, a wait), fast for the rest: `make test-fast` runs ctest -L fast. Per
# folder, gtest filters (':' between them) name the tools and slow tests; every other test is fast.
set(TOOLS_tools "*")
set(TOOLS_program "*")
set(TOOLS_archive "IndependentTools.*:ArchiveTest.Peek*")
set(SLOW_archive "InflateRange.RandomStreamsAndResumeStatesStayInBounds")
set(TOOLS_geometry "PeekMesh.*")
set(TOOLS_image "DecodePcx.AgreesWithPillow*:DecodeVey.AgreesWithPillow*:PictureForm.ImageMagicks*:PeekPicture.*")
set(SLOW_raster
    "RasterTest.TextureThenAddMatchesItsTwoPasses:RasterTest.AgreesWithReference*:CoverageHidesRectangle.MatchesLookingAtEveryPixel")
set(SLOW_show "DrawListNearToFar.SamePixelsAsDrawingFromTheFarthestFace")
set(SLOW_shell "MusicStart.WaitGivesUpAfterItsLimit")
set(SLOW_effects "DrawSprite.MatchesReferenceForEveryModeAndPlacement")
set(SLOW_platform "MusicThreadedSilent.WithoutADeviceRowsStillFollowTheClock")
# The golden table's stills: some 13,000 frames drawn (tests/golden).
set(SLOW_golden "GoldenFrames.EachSceneStill")

// geometry/maths.h: the double-precision vectors, matrices and camera every 3D scene is set up
// with once per frame; the per-vertex work switches to integers (transform.h).
#pragma once

// A point or direction in world units. World space keeps the modelling package's axes: z is up.
struct Vec3 {
    double x, y, z;
};

// Row-major: element r * 4 + c is row r, column c. Vectors are columns multiplied from the
// right, so the translation sits in elements 3, 7 and 11; element 15 is 1 in every matrix built.
struct Matrix4 {
    double m[16];
};

// Scales v to length 1; the zero vector is left unchanged (no division).
void VecNormalize(Vec3& v);
// a x b.
Vec3 VecCross(const Vec3& a, const Vec3& b);

// All 16 elements 0.0.
void MatZero(Matrix4& out);
// b * a (b on the left): applied to a column vector, a acts first, then b. Each element is
// summed from 0.0 in k order.
Matrix4 MatMul(const Matrix4& a, const Matrix4& b);
// Rz(angles.x) * Rx(angles.z) * Ry(angles.y), angles in radians.
Matrix4 MatRotate(const Vec3& angles);
// Diagonal s.x, s.y, s.z, 1.
Matrix4 MatScale(const Vec3& s);
// Identity with t in elements 3, 7 and 11.
Matrix4 MatTranslate(const Vec3& t);

// Camera space: x to the right on screen, y downwards, z forward. The matrix is a pure rotation;
// the eye is subtracted before it is applied, so a world point p is at matrix * (p - eye).
struct Camera {
    Vec3 eye;        // world units
    Vec3 target;     // world units, the point looked at
    double roll;     // degrees about the viewing direction
    Matrix4 matrix;  // world-to-camera rotation, rebuilt by UpdateCamera
};

// The one camera every 3D scene draws through. The 3DS reader may overwrite eye, target and roll;
// each scene restores its own saved copy at the start of every frame.
extern Camera ViewCamera;

// eye (0, 100, 0), target at the origin, no roll; then UpdateCamera.
void InitCamera(Camera& camera);

// Rebuilds matrix from eye, target and roll. The roll angle is formed with 3.14 for pi, which
// the keyframed roll values were authored against. A camera looking straight along z, or with
// eye equal to target, gets zero rows (every point then lands on the screen centre).
void UpdateCamera(Camera& camera);

// geometry/maths.cpp: vectors, 4 x 4 matrices and the look-at camera.
#include "geometry/maths.h"

#include <cmath>

Camera ViewCamera;

void VecNormalize(Vec3& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0) return;
    const double inv = 1.0 / length;
    v.x *= inv;
    v.y *= inv;
    v.z *= inv;
}

Vec3 VecCross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void MatZero(Matrix4& out) {
    for (double& e : out.m) e = 0.0;
}

Matrix4 MatMul(const Matrix4& a, const Matrix4& b) {
    // Row r of the result is summed over k, each element in k order from 0.0, as
    // out[r][c] = ((0 + b[r][0] a[0][c]) + b[r][1] a[1][c]) + ...; written a row at a time so
    // that the four columns are done side by side.
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < 4; ++k) {
            const double factor = b.m[r * 4 + k];
            for (int c = 0; c < 4; ++c) sum[c] += factor * a.m[k * 4 + c];
        }
        for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = sum[c];
    }
    return out;
}

Matrix4 MatRotate(const Vec3& angles) {
    const double sp = std::sin(angles.x), cp = std::cos(angles.x);
    const double sq = std::sin(angles.y), cq = std::cos(angles.y);
    const double sr = std::sin(angles.z), cr = std::cos(angles.z);
    Matrix4 out;
    MatZero(out);
    out.m[0] = cp * cq - sp * sq * sr;
    out.m[1] = -sp * cr;
    out.m[2] = cp * sq + sp * sr * cq;
    out.m[4] = sp * cq + cp * sq * sr;
    out.m[5] = cp * cr;
    out.m[6] = sp * sq - cp * sr * cq;
    out.m[8] = -sq * cr;
    out.m[9] = sr;
    out.m[10] = cq * cr;
    out.m[15] = 1.0;
    return out;
}

Matrix4 MatScale(const Vec3& s) {
    Matrix4 out;
    MatZero(out);
    out.m[0] = s.x;
    out.m[5] = s.y;
    out.m[10] = s.z;
    out.m[15] = 1.0;
    return out;
}

Matrix4 MatTranslate(const Vec3& t) {
    Matrix4 out = MatScale({1.0, 1.0, 1.0});
    out.m[3] = t.x;
    out.m[7] = t.y;
    out.m[11] = t.z;
    return out;
}

void InitCamera(Camera& camera) {
    camera.eye = {0.0, 100.0, 0.0};
    camera.target = {0.0, 0.0, 0.0};
    camera.roll = 0.0;
    UpdateCamera(camera);
}

void UpdateCamera(Camera& camera) {
    Matrix4& m = camera.matrix;
    MatZero(m);
    Vec3 dir = {camera.target.x - camera.eye.x, camera.target.y - camera.eye.y,
                camera.target.z - camera.eye.z};
    VecNormalize(dir);
    Vec3 right = VecCross(dir, {0.0, 0.0, 1.0});
    VecNormalize(right);
    Vec3 down = VecCross(dir, right);
    VecNormalize(down);
    m.m[0] = right.x, m.m[1] = right.y, m.m[2] = right.z;
    m.m[4] = down.x, m.m[5] = down.y, m.m[6] = down.z;
    m.m[8] = dir.x, m.m[9] = dir.y, m.m[10] = dir.z;
    m.m[15] = 1.0;

    // The angle stays in extended precision up to sine and cosine; only they are stored.
    const long double angle = static_cast<long double>(3.14) * static_cast<long double>(camera.roll) / 180.0L;
    const double s = static_cast<double>(std::sin(angle));
    const double c = static_cast<double>(std::cos(angle));
    Matrix4 roll;
    MatZero(roll);
    roll.m[0] = c, roll.m[1] = s;
    roll.m[4] = -s, roll.m[5] = c;
    roll.m[10] = 1.0;
    roll.m[15] = 1.0;
    m = MatMul(m, roll);
}

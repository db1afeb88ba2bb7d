// Vectors, matrices and the look-at camera.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/maths.h"

namespace {

void ExpectRows(const Matrix4& m, const double (&want)[16], double tolerance) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(m.m[k], want[k], tolerance) << "element " << k;
    }
}

Matrix4 AxisRotation(int axis, double t) {
    // Right-handed single-axis rotation built from its definition, independent of MatRotate.
    const double c = std::cos(t), s = std::sin(t);
    Matrix4 r = MatScale({1, 1, 1});
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i * 4 + i] = c;
    r.m[i * 4 + j] = -s;
    r.m[j * 4 + i] = s;
    r.m[j * 4 + j] = c;
    return r;
}

}  // namespace

TEST(InitCamera, LooksFromPlusYAtTheOrigin) {
    Camera camera;
    InitCamera(camera);
    EXPECT_EQ(camera.eye.y, 100.0);
    const double want[16] = {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ExpectRows(camera.matrix, want, 0.0);
}

TEST(UpdateCamera, RollUses314ForPi) {
    Camera camera;
    InitCamera(camera);
    camera.roll = 180.0;
    UpdateCamera(camera);
    // right = (-1, 0, 0), down = (0, 0, -1): row 0 = c * right + s * down with the sine and
    // cosine of 3.14 radians, which is just short of a half turn.
    const double c = -0.9999987317275395, s = 0.0015926529164868282;
    const double want[16] = {-c, 0, -s, 0, s, 0, -c, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ExpectRows(camera.matrix, want, 1e-15);
    EXPECT_NE(camera.matrix.m[0], 1.0);
}

TEST(UpdateCamera, DegenerateDirectionsGiveZeroRows) {
    const struct {
        Vec3 eye, target;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 10}},  // looking straight up: no right vector
        {{0, 0, 5}, {0, 0, -5}},  // straight down
        {{3, 4, 5}, {3, 4, 5}},   // eye on the target
    };
    for (const auto& c : cases) {
        Camera camera{};
        camera.eye = c.eye;
        camera.target = c.target;
        camera.roll = 30.0;
        UpdateCamera(camera);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(camera.matrix.m[k], 0.0) << "element " << k;
        EXPECT_EQ(camera.matrix.m[15], 1.0);
    }
}

TEST(UpdateCamera, RowsAreRightDownForward) {
    Camera camera{};
    camera.eye = {10, -20, 30};
    camera.target = {-5, 40, 0};
    camera.roll = 0.0;
    UpdateCamera(camera);
    const double* m = camera.matrix.m;
    // Orthonormal, right-handed (right x down = forward), forward towards the target, right
    // horizontal and down below the horizon.
    const Vec3 right = {m[0], m[1], m[2]}, down = {m[4], m[5], m[6]}, dir = {m[8], m[9], m[10]};
    const Vec3 cross = VecCross(right, down);
    EXPECT_NEAR(cross.x, dir.x, 1e-12);
    EXPECT_NEAR(cross.y, dir.y, 1e-12);
    EXPECT_NEAR(cross.z, dir.z, 1e-12);
    const double length = std::sqrt(15.0 * 15 + 60.0 * 60 + 30.0 * 30);
    EXPECT_NEAR(dir.x, -15 / length, 1e-12);
    EXPECT_NEAR(dir.y, 60 / length, 1e-12);
    EXPECT_NEAR(dir.z, -30 / length, 1e-12);
    EXPECT_EQ(right.z, 0.0);
    EXPECT_LT(down.z, 0.0);
}

TEST(VecNormalize, ScalesToUnitAndLeavesZeroAlone) {
    Vec3 v = {3, 0, -4};
    VecNormalize(v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.z, -0.8);
    Vec3 zero = {0, 0, 0};
    VecNormalize(zero);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_FALSE(std::isnan(zero.y));
}

TEST(MatMul, ReturnsSecondTimesFirst) {
    const Vec3 t = {1, 2, 3}, s = {2, 3, 4};
    // Scale after translation: the translation is scaled too.
    const Matrix4 scaledMove = MatMul(MatTranslate(t), MatScale(s));
    EXPECT_EQ(scaledMove.m[3], 2.0);
    EXPECT_EQ(scaledMove.m[7], 6.0);
    EXPECT_EQ(scaledMove.m[11], 12.0);
    // Translation after scale: it is not.
    const Matrix4 moveScaled = MatMul(MatScale(s), MatTranslate(t));
    EXPECT_EQ(moveScaled.m[3], 1.0);
    EXPECT_EQ(moveScaled.m[7], 2.0);
    EXPECT_EQ(moveScaled.m[11], 3.0);
    EXPECT_EQ(moveScaled.m[0], 2.0);
}

TEST(MatRotate, IsZThenYThenXAxes) {
    const Vec3 cases[] = {{0.3, 0, 0}, {0, 0.7, 0}, {0, 0, -1.1}, {0.4, -1.3, 2.2}, {3, 2, 1}};
    for (const Vec3& a : cases) {
        // Rz(p) * Rx(r) * Ry(q): Ry acts first on a column vector.
        const Matrix4 want = MatMul(MatMul(AxisRotation(1, a.y), AxisRotation(0, a.z)), AxisRotation(2, a.x));
        const Matrix4 got = MatRotate(a);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(got.m[k], want.m[k], 1e-12) << a.x << " " << a.y << " " << a.z << " @" << k;
        }
    }
}

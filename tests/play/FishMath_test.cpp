// Fisheye meshes and transform maths: the mesh tables' corner cases, and matrices and quaternions
// against numpy for random angles.
#include "fisheye/FishMath.h"
#include "fisheye/FishMesh.h"

#include "support/MediaFixtures.h"
#include "support/PlayLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

using kxplay::Matrix4f;
using kxplay::Quaternion;
using kxplay::Vector3f;

namespace {

// Checks the fisheye meshes and the transform maths as plain numbers, without drawing anything.
// The mesh tests pick vertices and indices whose values can be worked out by hand. The maths tests
// first turn simple axes, where a wrong sign or order shows at once, and then write random inputs
// with our results to a text file that a Python script recomputes with numpy. Each line of that
// file is read by position, so the C++ writer and the script have to change together. Angles are
// in degrees on the C++ side, and the script converts them.
Vector3f apply(const Matrix4f &m, const Vector3f &v)
{
    const float in[4] = {v.x, v.y, v.z, 1.0f};
    float out[4];
    m.Apply(in, out);
    return {out[0], out[1], out[2]};
}

void expectNear(const Vector3f &got, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(x, got.x, tolerance);
    EXPECT_NEAR(y, got.y, tolerance);
    EXPECT_NEAR(z, got.z, tolerance);
}

// Row `row`, column `column` of a grid mesh: its six floats.
const float *gridVertex(const std::vector<float> &mesh, int row, int column)
{
    // Vertices are stored row by row with six floats each. With 101 to a side, row 100 and column
    // 50 give vertex 10150, whose floats start at 60900. Row and column must stay within 0 to 100.
    return &mesh[static_cast<size_t>(row * kxplay::kFishGridSide + column) * 6];
}

} // namespace

TEST(FishMesh, HemisphereGridMapsThe75DegreeRingOntoTheUnitCircle)
{
    const std::vector<float> mesh = kxplay::fishModNormal();
    // 101 x 101 vertices of six floats at 4 bytes each make 244824 bytes.
    ASSERT_EQ(244824u, mesh.size() * sizeof(float));
    const float *v = gridVertex(mesh, 100, 50); // alpha 75 degrees, beta 0
    EXPECT_NEAR(0.0f, v[0], 1e-6f);
    EXPECT_NEAR(1.0f, v[1], 1e-4f);
    EXPECT_NEAR(std::cos(75.0 * M_PI / 180.0), v[2], 1e-6);
    // The fourth float is the angle from the lens axis in radians: 75 degrees are about 1.309.
    EXPECT_NEAR(1.30899f, v[3], 1e-5f);
    EXPECT_EQ(0.0f, v[4]);
    EXPECT_EQ(0.0f, v[5]);
    const float *centre = gridVertex(mesh, 0, 17); // alpha 0: the lens axis whatever beta
    EXPECT_EQ(0.0f, centre[0]);
    EXPECT_EQ(1.0f, centre[2]);
    // Every point of the ring lies on the unit circle of the picture.
    for (int column = 0; column < kxplay::kFishGridSide; ++column) {
        const float *p = gridVertex(mesh, 100, column);
        EXPECT_NEAR(1.0f, std::hypot(p[0], p[1]), 1e-4f) << "column " << column;
    }

    const std::vector<float> range = kxplay::fishModSphereRE();
    ASSERT_EQ(mesh.size(), range.size());
    // The last three floats are the direction scaled to length 1: (0.5, 0.5, 1) divided by the
    // root of 1.5 is about (0.408, 0.408, 0.816).
    const float *corner = gridVertex(range, 100, 100); // u = v = 0.5: along (0.5, 0.5, 1)
    const float n = std::sqrt(1.5f);
    EXPECT_FLOAT_EQ(0.5f, corner[0]);
    EXPECT_FLOAT_EQ(0.5f, corner[1]);
    EXPECT_NEAR(0.5f / n, corner[3], 1e-6f);
    EXPECT_NEAR(0.5f / n, corner[4], 1e-6f);
    EXPECT_NEAR(1.0f / n, corner[5], 1e-6f);
}

TEST(FishMesh, IndexBuffersStayInsideTheGrid)
{
    const int lastVertex = kxplay::kFishGridSide * kxplay::kFishGridSide - 1;
    const std::vector<uint16_t> grid = kxplay::fishModIndexBuffer();
    // 100 x 100 quads of two triangles take six indices each.
    ASSERT_EQ(60000u, grid.size());
    // The first quad has corners 0 and 1 in row 0 and 101 and 102 in row 1; its two triangles
    // share the diagonal from 0 to 102.
    EXPECT_EQ((std::vector<uint16_t>{0, 101, 102, 0, 102, 1}),
              std::vector<uint16_t>(grid.begin(), grid.begin() + 6));
    EXPECT_EQ(99 * 101 + 99, grid[grid.size() - 6]) << "the last quad";
    EXPECT_EQ(lastVertex, *std::max_element(grid.begin(), grid.end()));
    // The 59,400 drawn indices stop short of the top row of quads.
    EXPECT_EQ(99 * 101, grid[kxplay::kFishGridIndicesDrawn]);

    const std::vector<uint16_t> range = kxplay::fishModIndexBufferRange();
    // Four frames share the buffer, 2400 indices each. Within a frame the first 600 form the
    // bottom band and those from 1200 to 1799 the left one.
    ASSERT_EQ(9600u, range.size());
    EXPECT_LE(*std::max_element(range.begin(), range.end()), lastVertex);
    // The bottom band of frame f ends at row b: 1, 2, 6, 8.
    const int widths[4] = {1, 2, 6, 8};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const auto first = range.begin() + f * kxplay::kFishRangeFrameIndices;
        // The largest index always lies in the highest row, so dividing it by 101 is enough.
        const int bottomMaxRow = *std::max_element(first, first + 600) / 101;
        EXPECT_EQ(widths[f], bottomMaxRow);
        // The largest index does not give the largest column: 202 is row 2, column 0, while 201 is
        // row 1, column 100. The remainder is therefore taken for each index.
        const int leftMaxColumn = [&] {
            int m = 0;
            for (auto it = first + 1200; it != first + 1800; ++it)
                m = std::max(m, *it % 101);
            return m;
        }();
        EXPECT_EQ(widths[f], leftMaxColumn);
    }
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), kxplay::fishModIndexBufferRect());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), kxplay::fishModIndexBufferORG());
}

TEST(FishMath, RotationsAndASingularInverse)
{
    Matrix4f r;
    r.InitRotateTransform(0, 90, 0);
    // This turn about y takes x to +z and z to -x, the opposite sense to the usual right-handed
    // matrix. The script's ry has the same signs.
    expectNear(apply(r, {1, 0, 0}), 0, 0, 1);
    expectNear(apply(r, {0, 0, 1}), -1, 0, 0);

    // Rz . Ry . Rx against Rx . Ry . Rz: x first, then z, against z first.
    r.InitRotateTransform(90, 0, 90);
    // Turning about x first takes y to z, and the turn about z then leaves it there. In the RE
    // order z comes first and takes y to -x, which the turn about x leaves alone.
    expectNear(apply(r, {0, 1, 0}), 0, 0, 1);
    r.InitRotateTransformRE(90, 0, 90);
    expectNear(apply(r, {0, 1, 0}), -1, 0, 0);

    Matrix4f singular;
    // The zero scale in y makes the determinant zero. The 7 set next is off the diagonal, so the
    // comparison also covers an entry that the scale left at zero.
    singular.InitScaleTransform(1, 0, 1);
    singular.m[0][3] = 7.0f;
    const Matrix4f before = singular;
    EXPECT_EQ(0.0f, singular.Determinant());
    PlayLogCapture playLog;
    singular.Inverse();
    EXPECT_NE(std::string::npos, playLog.text().find("Matrix4f erro det=0.0!"));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(before.m[i][j], singular.m[i][j]);

    // The view of a camera at (0, 0, 1) looking along +z with y up is a shift by -1 in z.
    kxplay::Pipeline p;
    // The second argument is a direction and not a point to look at; here it equals the position.
    p.SetCamera({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
    expectNear(apply(p.GetViewTrans(), {0.25f, 0.5f, 3.0f}), 0.25f, 0.5f, 2.0f);
}

// Random angles through our maths and through numpy's; the two must agree to float precision.
TEST(FishMath, AgreesWithNumpyForRandomAngles)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::ostringstream ours;
    // Nine significant digits are enough to give back the exact float, so the text adds no error
    // of its own.
    ours.precision(9);
    const auto put = [&](const Matrix4f &m) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                ours << m.m[i][j] << ' ';
    };
    for (int n = 0; n < 50; ++n) {
        const float x = angle(random), y = angle(random), z = angle(random);
        // C++ leaves open in which order these arguments draw their numbers. That does no harm,
        // because the values themselves go into the file.
        Quaternion q(unit(random), unit(random), unit(random), unit(random));
        q.Normalize();
        Vector3f v(unit(random), unit(random), unit(random));
        Vector3f axis(unit(random), unit(random), unit(random));
        // Rodrigues' formula in the script holds only for an axis of length 1.
        axis.Normalize();
        // Each line starts with 13 inputs: three angles, four quaternion parts, the vector and the
        // axis. After them come three matrices, the turned vector, the projected matrix, the
        // determinant and the inverse, 97 numbers in all.
        ours << x << ' ' << y << ' ' << z << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w << ' '
             << v.x << ' ' << v.y << ' ' << v.z << ' ' << axis.x << ' ' << axis.y << ' ' << axis.z << ' ';
        Matrix4f m;
        m.InitRotateTransform(x, y, z);
        put(m);
        m.InitRotateTransformRE(x, y, z);
        put(m);
        m.InitRotateTransform(q);
        put(m);
        Vector3f turned = v;
        turned.Rotate(x, axis);
        ours << turned.x << ' ' << turned.y << ' ' << turned.z << ' ';
        // A general matrix: rotation, scale and translation, with its inverse and determinant.
        kxplay::Pipeline p;
        // The world matrix scales first, then rotates, then moves, whatever the order of these
        // calls. Rotation and shift leave the determinant alone, so it is 1.5 x 0.5 x 2 = 1.5.
        p.Scale(1.5f, 0.5f, 2.0f);
        p.WorldPos(v.x, v.y, v.z);
        p.Rotate(x, y, z);
        p.SetCamera({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
        p.SetOrthographicProj({-1.5f, 1.5f, -1.4f, 1.4f, -10.0f, 100.0f});
        Matrix4f w = p.GetWorldTrans();
        put(p.GetWVOrthoPTrans());
        // The script expects the determinant at place 16, ahead of the inverse.
        ours << w.Determinant() << ' ';
        put(w.Inverse());
        ours << '\n';
    }
    kxtest::TempDir dir;
    const std::string text = ours.str();
    ASSERT_TRUE(kxtest::WriteFileBytes(dir.file("ours.txt"), std::vector<uint8_t>(text.begin(), text.end())));
    // The quaternion matrix expected here is the transpose of the common textbook form, so it
    // turns the other way. One figure, the worst difference over all lines, is printed; the
    // determinant's is relative and the others are absolute.
    const char *script = R"PY(
import sys, numpy as np
def rx(a): c, s = np.cos(a), np.sin(a); return np.array([[1,0,0,0],[0,c,-s,0],[0,s,c,0],[0,0,0,1]])
def ry(a): c, s = np.cos(a), np.sin(a); return np.array([[c,0,-s,0],[0,1,0,0],[s,0,c,0],[0,0,0,1]])
def rz(a): c, s = np.cos(a), np.sin(a); return np.array([[c,-s,0,0],[s,c,0,0],[0,0,1,0],[0,0,0,1]])
worst = 0.0
for line in open(sys.argv[1]):
    f = np.array([float(t) for t in line.split()])
    x, y, z = np.radians(f[0:3]); qx, qy, qz, qw = f[3:7]; v = f[7:10]; axis = f[10:13]; rest = f[13:]
    m = lambda k: rest[16*k:16*k+16].reshape(4, 4)
    want = [rz(z) @ ry(y) @ rx(x), rx(x) @ ry(y) @ rz(z)]
    q = np.eye(4)
    q[:3, :3] = [[1-2*qy*qy-2*qz*qz, 2*qx*qy+2*qz*qw, 2*qx*qz-2*qy*qw],
                 [2*qx*qy-2*qz*qw, 1-2*qx*qx-2*qz*qz, 2*qy*qz+2*qx*qw],
                 [2*qx*qz+2*qy*qw, 2*qy*qz-2*qx*qw, 1-2*qx*qx-2*qy*qy]]
    want.append(q)
    for k in range(3): worst = max(worst, np.abs(m(k) - want[k]).max())
    # Rodrigues' formula for the quaternion turn of v about axis by the first angle.
    t = rest[48:51]; a = x
    rod = v*np.cos(a) + np.cross(axis, v)*np.sin(a) + axis*np.dot(axis, v)*(1-np.cos(a))
    worst = max(worst, np.abs(t - rod).max())
    world = np.diag([1.5, 0.5, 2.0, 1.0]); world = rz(z) @ ry(y) @ rx(x) @ world; world[:3, 3] = v
    view = np.eye(4); view[2, 3] = -1
    l, r, b, tp, n, fa = -1.5, 1.5, -1.4, 1.4, -10.0, 100.0
    ortho = np.array([[2/(r-l),0,0,-(r+l)/(r-l)],[0,2/(tp-b),0,-(tp+b)/(tp-b)],[0,0,2/(fa-n),-(fa+n)/(fa-n)],[0,0,0,1]])
    rest2 = rest[51:]
    worst = max(worst, np.abs(rest2[0:16].reshape(4, 4) - ortho @ view @ world).max())
    det = np.linalg.det(world)
    worst = max(worst, abs(rest2[16] - det) / abs(det))
    worst = max(worst, np.abs(rest2[17:33].reshape(4, 4) - np.linalg.inv(world)).max())
print("%.3g" % worst)
)PY";
    // Needs Python with numpy at this path. If the import fails, the script exits with an error
    // and the next check prints its message.
    const kxtest::CommandResult result =
        kxtest::RunCommand({"/usr/bin/python3", "-c", script, dir.file("ours.txt")});
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_LT(std::stod(result.out), 2e-5) << "largest difference from numpy: " << result.out;
}

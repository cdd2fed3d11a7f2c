/*
 * Implements the vector, quaternion and matrix arithmetic, and on top of it the Pipeline getters
 * that turn stored settings into finished transforms. Each getter recomputes its matrix from the
 * current settings, calling the simpler getters it depends on, so setters may come in any order
 * before it. The result is a reference to a member, which a later call to the same getter
 * overwrites. In the products the transform that acts first stands on the right.
 */
#include "fisheye/FishMath.h"

#include "fisheye/FishLog.h"

#include <cmath>

namespace kxplay {

namespace {

constexpr double kPi = 3.141592653589793;

float toRadian(float degrees)
{
    return static_cast<float>(degrees * kPi / 180.0);
}

// Determinant of the 3 x 3 minor of m without row r and column c.
float minor3(const float m[4][4], int r, int c)
{
    float a[3][3];
    for (int i = 0, ii = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0, jj = 0; j < 4; ++j) {
            if (j == c)
                continue;
            a[ii][jj++] = m[i][j];
        }
        // Reached only for kept rows, because the continue above skips it; the remaining three
        // rows therefore pack into a[0] to a[2] without a gap.
        ++ii;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

Matrix4f rotX(float x)
{
    const float c = std::cos(toRadian(x)), s = std::sin(toRadian(x));
    Matrix4f r;
    r.InitIdentity();
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}

Matrix4f rotY(float y)
{
    const float c = std::cos(toRadian(y)), s = std::sin(toRadian(y));
    Matrix4f r;
    r.InitIdentity();
    // The sine signs are the reverse of the usual y rotation: 90 degrees takes (1, 0, 0) to (0, 0,
    // 1).
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix4f rotZ(float z)
{
    const float c = std::cos(toRadian(z)), s = std::sin(toRadian(z));
    Matrix4f r;
    r.InitIdentity();
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}

} // namespace

Vector3f Vector3f::Cross(const Vector3f &v) const
{
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
}

Vector3f &Vector3f::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    return *this;
}

void Vector3f::Rotate(float angle, const Vector3f &axis)
{
    // The quaternion acts on both sides of the vector, each side giving half the turn. For 90
    // degrees about z, s and the cosine are both about 0.707, and (1, 0, 0) becomes (0, 1, 0).
    const float half = toRadian(angle / 2.0f);
    const float s = std::sin(half);
    const Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    const Quaternion w = (q * *this) * q.Conjugate();
    x = w.x;
    y = w.y;
    z = w.z;
}

void Quaternion::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

Quaternion Quaternion::Conjugate() const
{
    return {-x, -y, -z, w};
}

Vector3f Quaternion::ToDegrees() const
{
    const float angle = static_cast<float>(std::atan2(x * z + y * w, x * w - y * z) * 180.0 / kPi);
    return {angle, angle, angle};
}

Quaternion operator*(const Quaternion &l, const Quaternion &r)
{
    const float w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
    const float x = l.x * r.w + l.w * r.x + l.y * r.z - l.z * r.y;
    const float y = l.y * r.w + l.w * r.y + l.z * r.x - l.x * r.z;
    const float z = l.z * r.w + l.w * r.z + l.x * r.y - l.y * r.x;
    return {x, y, z, w};
}

// The full quaternion product with v taken as a quaternion whose w is 0, so those terms drop out.
Quaternion operator*(const Quaternion &q, const Vector3f &v)
{
    const float w = -q.x * v.x - q.y * v.y - q.z * v.z;
    const float x = q.w * v.x + q.y * v.z - q.z * v.y;
    const float y = q.w * v.y + q.z * v.x - q.x * v.z;
    const float z = q.w * v.z + q.x * v.y - q.y * v.x;
    return {x, y, z, w};
}

void Matrix4f::InitIdentity()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

Matrix4f Matrix4f::operator*(const Matrix4f &r) const
{
    // Built in a separate matrix, so assigning the product back to an operand works.
    Matrix4f out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] =
                m[i][0] * r.m[0][j] + m[i][1] * r.m[1][j] + m[i][2] * r.m[2][j] + m[i][3] * r.m[3][j];
    return out;
}

// in and out must not overlap: out[0] is written before in[0] is read for the next row.
void Matrix4f::Apply(const float in[4], float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3] * in[3];
}

Matrix4f Matrix4f::Transpose() const
{
    Matrix4f out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = m[j][i];
    return out;
}

void Matrix4f::InitScaleTransform(float x, float y, float z)
{
    InitIdentity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

void Matrix4f::InitRotateTransform(float x, float y, float z)
{
    *this = rotZ(z) * rotY(y) * rotX(x);
}

// The z turn acts first here and the x turn last. With all three angles negated this undoes
// InitRotateTransform.
void Matrix4f::InitRotateTransformRE(float x, float y, float z)
{
    *this = rotX(x) * rotY(y) * rotZ(z);
}

// Expects a unit quaternion. The matrix turns the opposite way to Vector3f::Rotate: with z = w =
// 0.707 it takes (0, 1, 0) to (1, 0, 0).
void Matrix4f::InitRotateTransform(const Quaternion &q)
{
    InitIdentity();
    m[0][0] = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
    m[0][1] = 2.0f * q.x * q.y + 2.0f * q.z * q.w;
    m[0][2] = 2.0f * q.x * q.z - 2.0f * q.y * q.w;
    m[1][0] = 2.0f * q.x * q.y - 2.0f * q.z * q.w;
    m[1][1] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
    m[1][2] = 2.0f * q.y * q.z + 2.0f * q.x * q.w;
    m[2][0] = 2.0f * q.x * q.z + 2.0f * q.y * q.w;
    m[2][1] = 2.0f * q.y * q.z - 2.0f * q.x * q.w;
    m[2][2] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;
}

void Matrix4f::InitTranslationTransform(float x, float y, float z)
{
    InitIdentity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

// target is a viewing direction, not a point. The rows become the right, up and forward axes, of
// unit length when up is perpendicular to target; target (0, 0, 1) with up (0, 1, 0) gives the
// identity.
void Matrix4f::InitCameraTransform(const Vector3f &target, const Vector3f &up)
{
    Vector3f n = target;
    n.Normalize();
    Vector3f u = up;
    u.Normalize();
    u = u.Cross(n);
    const Vector3f v = n.Cross(u);
    InitIdentity();
    m[0][0] = u.x;
    m[0][1] = u.y;
    m[0][2] = u.z;
    m[1][0] = v.x;
    m[1][1] = v.y;
    m[1][2] = v.z;
    m[2][0] = n.x;
    m[2][1] = n.y;
    m[2][2] = n.z;
}

void Matrix4f::InitPersProjTransform(const kxPersProjInfo &p)
{
    // The field of view is vertical; the width enters only through the aspect ratio. At 90 degrees
    // and 2:1, m[0][0] is 0.5 and m[1][1] is 1.
    const float ar = p.Width / p.Height;
    const float t = std::tan(toRadian(p.FOV / 2.0f));
    const float range = p.zNear - p.zFar;
    *this = Matrix4f();
    m[0][0] = 1.0f / (ar * t);
    m[1][1] = 1.0f / t;
    m[2][2] = (-p.zNear - p.zFar) / range;
    m[2][3] = 2.0f * p.zFar * p.zNear / range;
    // Copies z into w, so the later divide shrinks distant points and the view looks along +z.
    // With near 1 and far 3, depth 1 ends at -1 and depth 3 at 1.
    m[3][2] = 1.0f;
}

// Maps each pair of bounds to -1 and 1, so the two bounds of a pair must differ. With l = 0 and r
// = 4, x is halved and moved by -1.
void Matrix4f::InitOrthoProjTransform(const kxOrthoProjInfo_S &p)
{
    *this = Matrix4f();
    m[0][0] = 2.0f / (p.r - p.l);
    m[0][3] = -(p.r + p.l) / (p.r - p.l);
    m[1][1] = 2.0f / (p.t - p.b);
    m[1][3] = -(p.t + p.b) / (p.t - p.b);
    m[2][2] = 2.0f / (p.f - p.n);
    m[2][3] = -(p.f + p.n) / (p.f - p.n);
    m[3][3] = 1.0f;
}

float Matrix4f::Determinant() const
{
    float det = 0.0f;
    // Expansion along the top row, with signs alternating from plus.
    for (int c = 0; c < 4; ++c)
        det += ((c & 1) ? -1.0f : 1.0f) * m[0][c] * minor3(m, 0, c);
    return det;
}

Matrix4f &Matrix4f::Inverse()
{
    const float det = Determinant();
    // Only an exact zero is caught; a tiny determinant still goes through the division.
    if (det == 0.0f) {
        FishLog("Matrix4f erro det=0.0!");
        return *this;
    }
    Matrix4f inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv.m[j][i] = (((i + j) & 1) ? -1.0f : 1.0f) * minor3(m, i, j) / det;
    *this = inv;
    return *this;
}

const Matrix4f &Pipeline::GetWorldTrans()
{
    Matrix4f scale, rotate, translation;
    scale.InitScaleTransform(m_scale.x, m_scale.y, m_scale.z);
    rotate.InitRotateTransform(m_rotateInfo.x, m_rotateInfo.y, m_rotateInfo.z);
    translation.InitTranslationTransform(m_worldPos.x, m_worldPos.y, m_worldPos.z);
    // Scaling acts first and the move last, so the position is neither scaled nor turned: scale 2
    // and position (5, 0, 0) take (1, 0, 0) to (7, 0, 0).
    m_Wtransformation = translation * rotate * scale;
    return m_Wtransformation;
}

const Matrix4f &Pipeline::GetViewTrans()
{
    Matrix4f translation, camera;
    translation.InitTranslationTransform(-m_camera.Pos.x, -m_camera.Pos.y, -m_camera.Pos.z);
    camera.InitCameraTransform(m_camera.Target, m_camera.Up);
    // The camera position must move to the origin before the axes are turned.
    m_Vtransformation = camera * translation;
    return m_Vtransformation;
}

const Matrix4f &Pipeline::GetProjTrans()
{
    m_ProjTransformation.InitPersProjTransform(m_persProjInfo);
    return m_ProjTransformation;
}

const Matrix4f &Pipeline::GetVPTrans()
{
    m_VPtransformation = GetProjTrans() * GetViewTrans();
    return m_VPtransformation;
}

// Leaves the view out, so the camera has no effect on this result.
const Matrix4f &Pipeline::GetWPTrans()
{
    m_WPtransformation = GetProjTrans() * GetWorldTrans();
    return m_WPtransformation;
}

const Matrix4f &Pipeline::GetWVTrans()
{
    m_WVtransformation = GetViewTrans() * GetWorldTrans();
    return m_WVtransformation;
}

const Matrix4f &Pipeline::GetWVPTrans()
{
    m_WVPtransformation = GetVPTrans() * GetWorldTrans();
    return m_WVPtransformation;
}

const Matrix4f &Pipeline::GetWVOrthoPTrans()
{
    Matrix4f ortho;
    ortho.InitOrthoProjTransform(m_orthoProjInfo);
    // Overwrites the member GetWVPTrans returns, so a reference kept from that call now shows the
    // orthographic result.
    m_WVPtransformation = ortho * GetViewTrans() * GetWorldTrans();
    return m_WVPtransformation;
}

} // namespace kxplay

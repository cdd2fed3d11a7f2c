// Small 3-D maths of the fisheye dewarper: vectors, quaternions, 4 x 4 matrices (rows stored, used with
// column vectors) and the pipeline that builds world, view and projection matrices. Angles in degrees.
#pragma once

namespace kxplay {

struct Vector3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3f() = default;
    Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3f Cross(const Vector3f &v) const;
    /** Divides by the length; a zero vector gives NaNs, as callers never pass one. */
    Vector3f &Normalize();
    /** Turns this vector by angle degrees about axis (a unit vector). */
    void Rotate(float angle, const Vector3f &axis);
};

struct Quaternion
{
    float x, y, z, w;

    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    void Normalize();
    Quaternion Conjugate() const;
    /** All three components are the same angle: atan2(xz + yw, xw - yz) in degrees. */
    Vector3f ToDegrees() const;
};

Quaternion operator*(const Quaternion &l, const Quaternion &r);
Quaternion operator*(const Quaternion &q, const Vector3f &v);

struct kxPersProjInfo
{
    float FOV = 0.0f; // degrees
    float Width = 0.0f;
    float Height = 0.0f;
    float zNear = 0.0f;
    float zFar = 0.0f;
};

struct kxOrthoProjInfo_S
{
    float l = 0.0f, r = 0.0f, b = 0.0f, t = 0.0f, n = 0.0f, f = 0.0f;
};

struct Matrix4f
{
    float m[4][4] = {};

    Matrix4f() = default;

    void InitIdentity();
    Matrix4f operator*(const Matrix4f &r) const;
    /** M . (x, y, z, w) */
    void Apply(const float in[4], float out[4]) const;
    Matrix4f Transpose() const;

    void InitScaleTransform(float x, float y, float z);
    /** Rz . Ry . Rx (note the sign of Ry: x turns towards +z for a positive y). */
    void InitRotateTransform(float x, float y, float z);
    /** Rx . Ry . Rz */
    void InitRotateTransformRE(float x, float y, float z);
    void InitRotateTransform(const Quaternion &q);
    void InitTranslationTransform(float x, float y, float z);
    void InitCameraTransform(const Vector3f &target, const Vector3f &up);
    void InitPersProjTransform(const kxPersProjInfo &p);
    void InitOrthoProjTransform(const kxOrthoProjInfo_S &p);

    float Determinant() const;
    /** Adjugate over determinant; a singular matrix stays as it is (and a line is logged). */
    Matrix4f &Inverse();
};

class Pipeline
{
public:
    void Scale(float s) { Scale(s, s, s); }
    void Scale(float x, float y, float z) { m_scale = {x, y, z}; }
    void WorldPos(float x, float y, float z) { m_worldPos = {x, y, z}; }
    void Rotate(float x, float y, float z) { m_rotateInfo = {x, y, z}; }
    void SetPerspectiveProj(const kxPersProjInfo &p) { m_persProjInfo = p; }
    void SetOrthographicProj(const kxOrthoProjInfo_S &p) { m_orthoProjInfo = p; }
    void SetCamera(const Vector3f &pos, const Vector3f &target, const Vector3f &up)
    {
        m_camera = {pos, target, up};
    }
    const kxOrthoProjInfo_S &Ortho() const { return m_orthoProjInfo; }

    const Matrix4f &GetWorldTrans();
    const Matrix4f &GetViewTrans();
    const Matrix4f &GetProjTrans();
    const Matrix4f &GetVPTrans();
    const Matrix4f &GetWPTrans();
    const Matrix4f &GetWVTrans();
    const Matrix4f &GetWVPTrans();
    /** Orthographic . view . world, kept in the world-view-projection member. */
    const Matrix4f &GetWVOrthoPTrans();

private:
    Vector3f m_scale{1.0f, 1.0f, 1.0f};
    Vector3f m_worldPos;
    Vector3f m_rotateInfo;
    kxPersProjInfo m_persProjInfo;
    kxOrthoProjInfo_S m_orthoProjInfo;
    struct
    {
        Vector3f Pos, Target, Up;
    } m_camera;

    Matrix4f m_WVPtransformation;
    Matrix4f m_VPtransformation;
    Matrix4f m_WPtransformation;
    Matrix4f m_WVtransformation;
    Matrix4f m_Wtransformation;
    Matrix4f m_Vtransformation;
    Matrix4f m_ProjTransformation;
};

} // namespace kxplay

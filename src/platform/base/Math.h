/*
 * Small float value types for layout and scene transforms: vectors, a colour and a 3x3 matrix.
 * Vectors are treated as columns, so in a product of matrices the rightmost one acts on the vector
 * first. Rotation and scale matrices come from the static builders, are combined with the matrix
 * product and applied to a Vector3; Inverse undoes the result. A matrix holds no translation, so
 * callers must add that separately.
 */
#pragma once

#include <cmath>

namespace nl {

// A 2-component vector (UI sizes, pivots, screen points).
struct Vector2 {
    float x = 0;
    float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // Exact comparison of the components with no tolerance, so values reached by different
    // arithmetic may differ in the last bit, and a NaN component makes a vector unequal even to
    // itself.
    constexpr bool operator==(const Vector2&) const = default;
};

// A 3-component vector: positions, euler angles in degrees, scales.
struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vector3() = default;
    // z may be left out, which places a 2D point on the plane z = 0.
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // t is not clamped: from 10 to 20, t = 0.5 gives 15 and t = 1.5 runs past the end to 25.
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    // Multiplies component by component; this is neither a dot nor a cross product.
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

// An RGBA colour with components in 0..1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    constexpr bool operator==(const Color&) const = default;
};

// A row-major 3x3 matrix; with a translation it forms the affine transform of a scene object.
struct Matrix3 {
    // Defaults to the identity, so a matrix nobody has set leaves vectors unchanged.
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Matrix3 Identity() { return {}; }
    // Rotation from euler angles in degrees: about z first, then x, then y.
    static Matrix3 FromEuler(Vector3 eulerDegrees);
    static Matrix3 FromScale(Vector3 s);
    Matrix3 operator*(const Matrix3& o) const;
    Vector3 operator*(Vector3 v) const;
    Matrix3 Inverse() const;
};

inline Matrix3 Matrix3::FromEuler(Vector3 e) {
    constexpr float kDeg = 3.14159265358979323846f / 180.0f;
    const float cx = std::cos(e.x * kDeg), sx = std::sin(e.x * kDeg);
    const float cy = std::cos(e.y * kDeg), sy = std::sin(e.y * kDeg);
    const float cz = std::cos(e.z * kDeg), sz = std::sin(e.z * kDeg);
    Matrix3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    Matrix3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    Matrix3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
    // Read right to left: rz meets the vector first, then rx, then ry. Swapping factors changes
    // the result whenever more than one angle is in play. With z = 90 alone, (1, 0, 0) turns to
    // about (0, 1, 0).
    return ry * (rx * rz);
}

inline Matrix3 Matrix3::FromScale(Vector3 s) {
    return Matrix3{{{s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}}};
}

inline Matrix3 Matrix3::operator*(const Matrix3& o) const {
    // The identity that r starts with does not leak into the product, because the loops overwrite
    // all nine cells.
    Matrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        }
    }
    return r;
}

inline Vector3 Matrix3::operator*(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Divides the transposed cofactors by the determinant. For a scale of (2, 4, 5) det is 40 and the
// first cell is 4 * 5 / 40 = 0.5, which undoes the 2.
inline Matrix3 Matrix3::Inverse() const {
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A scale of zero on one axis flattens space and has no inverse; the zero matrix returned then
    // sends every finite vector to the origin instead of spreading infinities. Only an exact zero
    // is caught, so a tiny determinant still gives very large cells.
    if (det == 0.0f) {
        return Matrix3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    }
    const float k = 1.0f / det;
    return Matrix3{{{(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k},
                    {(f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k},
                    {(d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k}}};
}

}  // namespace nl

// The one 2-D point of the system: star and lock positions in camera pixels,
// offsets between them and vectors in mount-axis coordinates. A point carries
// its own validity, so "no position" travels as an invalid point.
#pragma once

#include <cmath>

#include "core/vez_assert.h"

class GuidePoint {
public:
    bool m_valid;
    double X;
    double Y;

    GuidePoint() : m_valid(false), X(0.0), Y(0.0) {}
    GuidePoint(double x, double y) : m_valid(true), X(x), Y(y) {}

    void Assign(double x, double y) {
        X = x;
        Y = y;
        m_valid = true;
    }
    // Drops the validity only; the coordinates keep their last values.
    void Clear() { m_valid = false; }
    bool IsValid() const { return m_valid; }

    double DeltaX(const GuidePoint& p) const {
        VEZ_ASSERT(m_valid && p.m_valid);
        return X - p.X;
    }
    double DeltaY(const GuidePoint& p) const {
        VEZ_ASSERT(m_valid && p.m_valid);
        return Y - p.Y;
    }
    double DistanceTo(const GuidePoint& p) const { return std::hypot(DeltaX(p), DeltaY(p)); }
    double DistanceFromOrigin() const { return DistanceTo(GuidePoint(0.0, 0.0)); }

    // Radians, atan2 on the pixel grid (0 along +X, positive towards +Y);
    // exactly 0 when both deltas are 0.
    double AngleTo(const GuidePoint& p) const {
        double dx = DeltaX(p);
        double dy = DeltaY(p);
        if (dx == 0.0 && dy == 0.0) return 0.0;
        return std::atan2(dy, dx);
    }
    double Angle() const { return AngleTo(GuidePoint(0.0, 0.0)); }

    GuidePoint operator+(const GuidePoint& addend) const {
        VEZ_ASSERT(m_valid && addend.m_valid);
        return GuidePoint(X + addend.X, Y + addend.Y);
    }
    GuidePoint& operator+=(const GuidePoint& addend) {
        VEZ_ASSERT(m_valid && addend.m_valid);
        X += addend.X;
        Y += addend.Y;
        return *this;
    }
    GuidePoint operator-(const GuidePoint& subtrahend) const {
        VEZ_ASSERT(m_valid && subtrahend.m_valid);
        return GuidePoint(X - subtrahend.X, Y - subtrahend.Y);
    }
    GuidePoint& operator-=(const GuidePoint& subtrahend) {
        VEZ_ASSERT(m_valid && subtrahend.m_valid);
        X -= subtrahend.X;
        Y -= subtrahend.Y;
        return *this;
    }
    GuidePoint operator/(double divisor) const {
        VEZ_ASSERT(m_valid);
        return GuidePoint(X / divisor, Y / divisor);
    }
    GuidePoint& operator/=(double divisor) {
        VEZ_ASSERT(m_valid);
        X /= divisor;
        Y /= divisor;
        return *this;
    }
};

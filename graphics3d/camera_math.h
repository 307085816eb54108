// Camera and projection arithmetic of the 3D renderers, free of any GL call
// so every backend shares it: the look-at view, the tangent
// approximation of the projection's half height, the view tangent that
// scales cel outlines, and the six frustum planes of a projection x view.
// Matrices are 16 floats, column-major. Plain C++.
#pragma once

// a x + b y + c z + d > 0 on the inner side; (a, b, c) of unit length.
struct FrustumPlane {
  float a, b, c, d;
};

// The polynomial approximation of tan x that the projection uses.
float ProjectionTangent(float x);
// tan(min(fov + 5, 89) degrees); the outline width scales with it.
float ViewTangentFor(float fov);
// The classic look-at view (camera at eye looking at target, up vector up),
// translation included.
void LookAtMatrix(const float eye[3], const float target[3], const float up[3], float out[16]);
// Planes right, left, bottom, top, far, near of projection x modelview.
void ExtractFrustumPlanes(const float projection[16], const float modelview[16], FrustumPlane out[6]);
// The half height of the view volume at the near plane: perspective for
// fov > 0, orthographic (100 times wider) for fov <= 0.
float ViewHalfHeight(float nearPlane, float fov);
// The largest length of the three columns of the upper 3 x 3 (1 for the
// identity): the factor a bounding sphere grows by under the matrix.
float LargestAxisScale(const float m[16]);
// True when the upper 3 x 3 is exactly the identity.
bool UpperIsIdentity(const float m[16]);

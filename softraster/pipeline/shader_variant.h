// Shader variants of the software renderer: the 16 fixed combinations of
// texture mapping (T), vertex colour (C), lighting from normals (N) and the
// depth test (Z), keyed 8T + 4C + 2N + Z, and what each carries.
//
// Relies on clip_vertex.h (the varying layout). Every variant has its own
// compiled point, line and triangle rasterizer and span filler; the traits
// below let one template settle every feature when it is instantiated, so no
// loop ever tests a feature per pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "softraster/pipeline/clip_vertex.h"

namespace swr {

enum ShaderVariant : int32_t {};

constexpr int32_t kShaderVariantCount = 16;

constexpr ShaderVariant MakeShaderVariant(bool texture, bool colour, bool normals, bool depthTest) {
  return static_cast<ShaderVariant>((texture ? 8 : 0) | (colour ? 4 : 0) | (normals ? 2 : 0) | (depthTest ? 1 : 0));
}
constexpr bool VariantHasTexture(int32_t v) { return (v & 8) != 0; }
constexpr bool VariantHasColour(int32_t v) { return (v & 4) != 0; }
constexpr bool VariantHasLight(int32_t v) { return (v & 2) != 0; }
constexpr bool VariantHasDepthTest(int32_t v) { return (v & 1) != 0; }
// The vertex format (T, C, N) of a variant: the depth test does not change it.
constexpr VertexFormat VariantFormat(int32_t v) { return static_cast<VertexFormat>((v >> 1) & 7); }
constexpr int32_t VariantVaryingCount(int32_t v) { return FormatVaryingCount(VariantFormat(v)); }

// Compile-time view of one variant: its features, its varyings (positions in
// ClipVertex::varying) and the slots each triangle path carries.
template <int V>
struct VariantTraits {
  static_assert(V >= 0 && V < kShaderVariantCount, "16 variants");
  static constexpr bool T = VariantHasTexture(V);
  static constexpr bool C = VariantHasColour(V);
  static constexpr bool N = VariantHasLight(V);
  static constexpr bool Z = VariantHasDepthTest(V);
  static constexpr int Varyings = VariantVaryingCount(V);
  static constexpr int U = 0, Vv = 1;        // with T
  static constexpr int R = T ? 2 : 0;        // with C: r, g, b
  static constexpr int G = R + 1, B = R + 2;
  static constexpr int L = (T ? 2 : 0) + (C ? 3 : 0);  // with N: light

  // Affine path: slot 0 = z, slot 1 + i = varying i.
  static constexpr uint32_t AffineSlots = (Z ? 1u : 0u) | (((1u << Varyings) - 1u) << 1);
  // Subdivided path: slot 0 = q = 1/w (only with varyings), slot 1 = z,
  // slot 2 + i = varying i times q.
  static constexpr uint32_t SubdivSlots =
      (Varyings > 0 ? 1u : 0u) | (Z ? 2u : 0u) | (((1u << Varyings) - 1u) << 2);
};

// A table with one entry per variant, entry V being make(integral_constant
// V): how each family lists its 16 compiled members.
template <class Entry, class Make, int... V>
constexpr std::array<Entry, sizeof...(V)> VariantTableOf(Make make, std::integer_sequence<int, V...>) {
  return {make(std::integral_constant<int, V>{})...};
}
template <class Entry, class Make>
constexpr std::array<Entry, kShaderVariantCount> MakeVariantTable(Make make) {
  return VariantTableOf<Entry>(make, std::make_integer_sequence<int, kShaderVariantCount>{});
}
// The entry of a variant; a value outside 0 .. 15 gives a null entry.
template <class Entry>
constexpr Entry VariantEntry(const std::array<Entry, kShaderVariantCount>& table, int32_t variant) {
  return variant >= 0 && variant < kShaderVariantCount ? table[static_cast<size_t>(variant)] : Entry{};
}

}  // namespace swr

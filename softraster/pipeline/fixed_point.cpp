// Fixed-point functions and tables of the software renderer (see fixed_point.h).
#include "softraster/pipeline/fixed_point.h"

namespace swr {

// ReciprocalSeed indexes this table by the three bits below the leading one of the operand,
// multiplies the entry by 4 and shifts it by the leading-zero count, so one table covers every
// magnitude.
const uint16_t kReciprocalSeed[8] = {32768, 29127, 26214, 23831, 21845, 20164, 18724, 17476};
// FixedInvSqrt indexes this by the same three bits, doubles the entry and shifts it by half the
// operand's binary exponent, with a further multiply by kInvSqrtTwo when that exponent is odd.
const uint16_t kInvSqrtSeed[8] = {46340, 43690, 41448, 39519, 37837, 36352, 35030, 33842};

// SineOfUnits folds a full turn of 4096 units onto these 1024 entries: the index is mirrored in
// the second and fourth quarters and the value negated in the second half.
const uint16_t kQuarterSine[1024] = {
    0, 100, 201, 301, 402, 503, 603, 704, 805, 905, 1006, 1106,
    1207, 1308, 1408, 1509, 1609, 1710, 1811, 1911, 2012, 2112, 2213, 2313,
    2414, 2515, 2615, 2716, 2816, 2917, 3017, 3118, 3218, 3319, 3419, 3520,
    3620, 3721, 3821, 3922, 4022, 4123, 4223, 4323, 4424, 4524, 4625, 4725,
    4825, 4926, 5026, 5126, 5227, 5327, 5427, 5527, 5628, 5728, 5828, 5928,
    6029, 6129, 6229, 6329, 6429, 6529, 6630, 6730, 6830, 6930, 7030, 7130,
    7230, 7330, 7430, 7530, 7630, 7730, 7830, 7930, 8029, 8129, 8229, 8329,
    8429, 8529, 8628, 8728, 8828, 8928, 9027, 9127, 9226, 9326, 9426, 9525,
    9625, 9724, 9824, 9923, 10023, 10122, 10222, 10321, 10420, 10520, 10619, 10718,
    10818, 10917, 11016, 11115, 11214, 11313, 11413, 11512, 11611, 11710, 11809, 11908,
    12007, 12106, 12204, 12303, 12402, 12501, 12600, 12698, 12797, 12896, 12994, 13093,
    13192, 13290, 13389, 13487, 13586, 13684, 13782, 13881, 13979, 14077, 14176, 14274,
    14372, 14470, 14568, 14666, 14765, 14863, 14961, 15059, 15156, 15254, 15352, 15450,
    15548, 15645, 15743, 15841, 15938, 16036, 16134, 16231, 16329, 16426, 16523, 16621,
    16718, 16815, 16913, 17010, 17107, 17204, 17301, 17398, 17495, 17592, 17689, 17786,
    17883, 17980, 18076, 18173, 18270, 18366, 18463, 18559, 18656, 18752, 18849, 18945,
    19041, 19138, 19234, 19330, 19426, 19522, 19618, 19714, 19810, 19906, 20002, 20098,
    20193, 20289, 20385, 20480, 20576, 20672, 20767, 20862, 20958, 21053, 21148, 21244,
    21339, 21434, 21529, 21624, 21719, 21814, 21909, 22004, 22098, 22193, 22288, 22382,
    22477, 22571, 22666, 22760, 22854, 22949, 23043, 23137, 23231, 23325, 23419, 23513,
    23607, 23701, 23795, 23889, 23982, 24076, 24169, 24263, 24356, 24450, 24543, 24636,
    24730, 24823, 24916, 25009, 25102, 25195, 25288, 25380, 25473, 25566, 25659, 25751,
    25844, 25936, 26028, 26121, 26213, 26305, 26397, 26489, 26581, 26673, 26765, 26857,
    26949, 27041, 27132, 27224, 27315, 27407, 27498, 27589, 27681, 27772, 27863, 27954,
    28045, 28136, 28227, 28317, 28408, 28499, 28589, 28680, 28770, 28861, 28951, 29041,
    29131, 29222, 29312, 29402, 29491, 29581, 29671, 29761, 29850, 29940, 30029, 30119,
    30208, 30297, 30387, 30476, 30565, 30654, 30743, 30831, 30920, 31009, 31098, 31186,
    31275, 31363, 31451, 31539, 31628, 31716, 31804, 31892, 31980, 32067, 32155, 32243,
    32330, 32418, 32505, 32593, 32680, 32767, 32854, 32941, 33028, 33115, 33202, 33288,
    33375, 33462, 33548, 33635, 33721, 33807, 33893, 33979, 34065, 34151, 34237, 34323,
    34409, 34494, 34580, 34665, 34751, 34836, 34921, 35006, 35091, 35176, 35261, 35346,
    35430, 35515, 35600, 35684, 35768, 35853, 35937, 36021, 36105, 36189, 36273, 36356,
    36440, 36524, 36607, 36691, 36774, 36857, 36940, 37024, 37106, 37189, 37272, 37355,
    37438, 37520, 37603, 37685, 37767, 37849, 37932, 38014, 38095, 38177, 38259, 38341,
    38422, 38504, 38585, 38666, 38748, 38829, 38910, 38991, 39071, 39152, 39233, 39313,
    39394, 39474, 39555, 39635, 39715, 39795, 39875, 39955, 40034, 40114, 40193, 40273,
    40352, 40431, 40511, 40590, 40669, 40747, 40826, 40905, 40983, 41062, 41140, 41219,
    41297, 41375, 41453, 41531, 41608, 41686, 41764, 41841, 41919, 41996, 42073, 42150,
    42227, 42304, 42381, 42458, 42534, 42611, 42687, 42763, 42840, 42916, 42992, 43068,
    43143, 43219, 43295, 43370, 43446, 43521, 43596, 43671, 43746, 43821, 43896, 43970,
    44045, 44120, 44194, 44268, 44342, 44416, 44490, 44564, 44638, 44711, 44785, 44858,
    44932, 45005, 45078, 45151, 45224, 45297, 45369, 45442, 45514, 45587, 45659, 45731,
    45803, 45875, 45947, 46018, 46090, 46162, 46233, 46304, 46375, 46446, 46517, 46588,
    46659, 46729, 46800, 46870, 46941, 47011, 47081, 47151, 47221, 47290, 47360, 47429,
    47499, 47568, 47637, 47706, 47775, 47844, 47913, 47981, 48050, 48118, 48186, 48255,
    48323, 48391, 48458, 48526, 48594, 48661, 48728, 48796, 48863, 48930, 48997, 49063,
    49130, 49197, 49263, 49329, 49396, 49462, 49528, 49593, 49659, 49725, 49790, 49856,
    49921, 49986, 50051, 50116, 50181, 50245, 50310, 50374, 50439, 50503, 50567, 50631,
    50695, 50758, 50822, 50885, 50949, 51012, 51075, 51138, 51201, 51264, 51326, 51389,
    51451, 51513, 51576, 51638, 51700, 51761, 51823, 51885, 51946, 52007, 52068, 52129,
    52190, 52251, 52312, 52372, 52433, 52493, 52553, 52613, 52673, 52733, 52793, 52852,
    52912, 52971, 53030, 53089, 53148, 53207, 53266, 53324, 53383, 53441, 53499, 53557,
    53615, 53673, 53731, 53788, 53846, 53903, 53960, 54017, 54074, 54131, 54188, 54244,
    54300, 54357, 54413, 54469, 54525, 54581, 54636, 54692, 54747, 54802, 54857, 54912,
    54967, 55022, 55077, 55131, 55185, 55240, 55294, 55348, 55401, 55455, 55509, 55562,
    55615, 55669, 55722, 55774, 55827, 55880, 55932, 55985, 56037, 56089, 56141, 56193,
    56245, 56296, 56348, 56399, 56450, 56501, 56552, 56603, 56654, 56704, 56754, 56805,
    56855, 56905, 56955, 57004, 57054, 57103, 57153, 57202, 57251, 57300, 57349, 57397,
    57446, 57494, 57542, 57590, 57638, 57686, 57734, 57781, 57829, 57876, 57923, 57970,
    58017, 58064, 58110, 58157, 58203, 58249, 58295, 58341, 58387, 58433, 58478, 58524,
    58569, 58614, 58659, 58704, 58748, 58793, 58837, 58881, 58925, 58969, 59013, 59057,
    59101, 59144, 59187, 59230, 59273, 59316, 59359, 59401, 59444, 59486, 59528, 59570,
    59612, 59654, 59696, 59737, 59778, 59819, 59861, 59901, 59942, 59983, 60023, 60064,
    60104, 60144, 60184, 60223, 60263, 60302, 60342, 60381, 60420, 60459, 60498, 60536,
    60575, 60613, 60651, 60689, 60727, 60765, 60803, 60840, 60877, 60915, 60952, 60989,
    61025, 61062, 61098, 61135, 61171, 61207, 61243, 61279, 61314, 61350, 61385, 61420,
    61455, 61490, 61525, 61559, 61594, 61628, 61662, 61696, 61730, 61764, 61797, 61831,
    61864, 61897, 61930, 61963, 61996, 62028, 62061, 62093, 62125, 62157, 62189, 62220,
    62252, 62283, 62315, 62346, 62377, 62407, 62438, 62468, 62499, 62529, 62559, 62589,
    62619, 62648, 62678, 62707, 62736, 62765, 62794, 62823, 62851, 62880, 62908, 62936,
    62964, 62992, 63020, 63047, 63075, 63102, 63129, 63156, 63183, 63209, 63236, 63262,
    63288, 63314, 63340, 63366, 63392, 63417, 63442, 63468, 63493, 63517, 63542, 63567,
    63591, 63615, 63639, 63663, 63687, 63711, 63734, 63758, 63781, 63804, 63827, 63850,
    63872, 63895, 63917, 63939, 63961, 63983, 64005, 64026, 64047, 64069, 64090, 64111,
    64132, 64152, 64173, 64193, 64213, 64233, 64253, 64273, 64292, 64312, 64331, 64350,
    64369, 64388, 64407, 64425, 64444, 64462, 64480, 64498, 64515, 64533, 64550, 64568,
    64585, 64602, 64619, 64635, 64652, 64668, 64685, 64701, 64717, 64732, 64748, 64763,
    64779, 64794, 64809, 64824, 64839, 64853, 64867, 64882, 64896, 64910, 64924, 64937,
    64951, 64964, 64977, 64990, 65003, 65016, 65028, 65041, 65053, 65065, 65077, 65089,
    65100, 65112, 65123, 65134, 65145, 65156, 65167, 65178, 65188, 65198, 65208, 65218,
    65228, 65238, 65247, 65257, 65266, 65275, 65284, 65292, 65301, 65309, 65318, 65326,
    65334, 65341, 65349, 65357, 65364, 65371, 65378, 65385, 65392, 65398, 65405, 65411,
    65417, 65423, 65429, 65434, 65440, 65445, 65450, 65455, 65460, 65465, 65470, 65474,
    65478, 65482, 65486, 65490, 65494, 65497, 65500, 65504, 65507, 65509, 65512, 65515,
    65517, 65519, 65521, 65523, 65525, 65527, 65528, 65530, 65531, 65532, 65533, 65533,
    65534, 65534, 65534, 65534,
};

namespace {

// kTwoPi only folds negative angles into one turn in AngleUnits; kAngleScale and kDegreesToRadians
// are used with FixedMul-style shifts by 16, so all three are 16.16 values.
constexpr int32_t kTwoPi = 411774;        // trunc(2 pi x 65536)
constexpr int32_t kAngleScale = 10430;    // trunc(65536 / (2 pi)): radians -> 65536 units per turn
constexpr int32_t kDegreesToRadians = 1143;  // trunc(65536 pi / 180)
constexpr int32_t kInvSqrtTwo = 46340;
constexpr int32_t kSqrtFarStart = 400 << 16;  // from here the square root starts near the root

// Angle units (4096 per turn) -> sine from the quarter wave.
int32_t SineOfUnits(int32_t b) {
  // The low 10 bits are the position within a quarter; bit 0x400 mirrors it (1023 - j) so the wave
  // falls back after its peak, and bit 0x800 negates. Example: b = 0xC00 gives j = 0, mirrored to
  // 1023, negated: the negative peak at three quarters of a turn.
  int32_t j = b & 0x3FF;
  if (b & 0x400) j = 1023 - j;
  const int32_t value = kQuarterSine[j];
  return (b & 0x800) ? -value : value;
}

// The angle in 65536 units per turn: negative angles are first brought into
// one turn, as adding 2 pi until the angle is no longer negative would.
int32_t AngleUnits(int32_t angle) {
  // C++ % truncates toward zero, so a negative angle first lands in (-kTwoPi, 0] and one addition
  // makes it non-negative. Example: -102943 (about -pi/2) becomes 308831, and (308831 x 10430) >>
  // 16 = 49150, close to three quarters of 65536. Positive angles are scaled directly; SineOfUnits
  // reads only the low 12 bits after the shift by 4.
  int64_t a = angle;
  if (a < 0) {
    a %= kTwoPi;
    if (a < 0) a += kTwoPi;
  }
  return Low32((a * kAngleScale) >> 16);
}

// The reciprocal inside the square root, whose y never reaches 0 for x >= 0.
int32_t SqrtReciprocal(int32_t y) { return y == 0 ? 0 : FixedReciprocal(y); }

}  // namespace

// Dividing first and scaling quotient and remainder separately keeps q x 65536 and r x 65536
// inside 64 bits. Quotients beyond 32768 or below -32769 can only saturate, so they return early;
// Saturate32 catches the edge values in between. Example: num = 2 x 65536, den = 4.0 (262144)
// gives q = 0, r = 131072, and 131072 x 65536 / 262144 = 32768, i.e. 0.5.
int32_t FixedQuotient(int64_t num, int64_t den) {
  if (den == 0) return num > 0 ? INT32_MAX : (num < 0 ? INT32_MIN : 0);
  const int64_t q = num / den;
  const int64_t r = num % den;
  if (q > 32768) return INT32_MAX;
  if (q < -32769) return INT32_MIN;
  return Saturate32(q * 65536 + (r * 65536) / den);
}

// AngleUnits yields 65536 units per turn; the shift by 4 gives the 4096 per turn that SineOfUnits
// expects.
int32_t FixedSin(int32_t angle) { return SineOfUnits(AngleUnits(angle) >> 4); }

// Cosine is the sine a quarter turn (0x4000 of 65536) later; WrapAdd keeps a sum past INT32_MAX
// defined, and the wrap leaves the low bits that SineOfUnits reads unchanged.
int32_t FixedCos(int32_t angle) { return SineOfUnits(WrapAdd(AngleUnits(angle), 0x4000) >> 4); }

// z locates the leading one; i takes the three bits below it, shifting right or left depending on
// whether there are at least three bits below it. e is the binary exponent relative to 1.0 (z =
// 15). For e > 0 the doubled seed is shifted left by ceil(e/2), otherwise right by floor(-e/2); an
// odd e (also negative, as e & 1 reads two's complement) costs one factor kInvSqrtTwo. Example x =
// 4.0: z = 13, i = 0, e = -3, the doubled seed is halved once, then multiplied by kInvSqrtTwo,
// giving about 0.5.
int32_t FixedInvSqrt(int32_t x) {
  if (x == 0) return kFixedHuge;
  if (x < 0) return 0;
  if (x == kFixedOne) return kFixedOne;
  const uint32_t ux = static_cast<uint32_t>(x);
  const int z = std::countl_zero(ux);
  const uint32_t i = z <= 28 ? (ux >> (28 - z)) & 7u : (ux << (z - 28)) & 7u;
  const int e = z - 16;
  int32_t y = static_cast<int32_t>(kInvSqrtSeed[i]) * 2;
  if (e > 0) {
    y = Shl(y, (e >> 1) + (e & 1));
  } else {
    y = Sar(y, (-e) >> 1);
  }
  if (e & 1) y = FixedMul(y, kInvSqrtTwo);
  // Each Newton step computes y := (y / 2)(3 - x y^2), where 0x30000 is 3.0 in 16.16; three steps
  // refine the seed.
  for (int step = 0; step < 3; ++step) {
    y = FixedMul(Sar(y, 1), WrapSub(0x30000, FixedMul(y, FixedMul(y, x))));
  }
  return y;
}

int32_t FixedSqrt(int32_t x) {
  if (x < 0) return 0;
  // The sum is formed unsigned, so an x near INT32_MAX does not wrap before the halving.
  int32_t y = static_cast<int32_t>((static_cast<uint32_t>(x) + 0x10000u) >> 1);
  if (x >= kSqrtFarStart) {
    // Six Heron steps from (x + 1) / 2 only halve the distance while far
    // from the root: up to 400.0 they end within a few units of it (7 at
    // 400.0, less than the reciprocal's own rounding costs there), beyond
    // they fall behind fast (sqrt(10000.0) would come out near 117). There
    // the steps start from the power of two nearest above the root.
    const int bits = 32 - std::countl_zero(static_cast<uint32_t>(x)) - 16;
    // bits is the length of x's integer part, and the start is 2^ceil(bits / 2) in 16.16. Example:
    // x = 10000.0 has 30 significant bits, so bits = 14 and the start is 128.0, above the root
    // 100.
    y = Shl(1, 16 + (bits + 1) / 2);
  }
  for (int step = 0; step < 6; ++step) {
    // Once |y| reaches 256.0 its 16.16 reciprocal has at most a few significant bits, so x and y
    // are both shifted down by 8, which leaves their quotient unchanged but keeps the reciprocal
    // precise.
    const int32_t high = Sar(y, 24);
    const int32_t quotient = (high != 0 && high != -1) ? FixedMul(Sar(x, 8), SqrtReciprocal(Sar(y, 8)))
                                                       : FixedMul(x, SqrtReciprocal(y));
    y = Sar(WrapAdd(quotient, y), 1);
  }
  return y;
}

// Element (i, j) pairs row i of a (elements 4i .. 4i + 3) with column j of b (elements j, 4 + j, 8
// + j, 12 + j); the four products are summed before the single shift, so rounding happens once per
// element.
FixedMatrix MultiplyMatrices(const FixedMatrix& a, const FixedMatrix& b) {
  FixedMatrix p;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      p.m[4 * i + j] = FixedDot4(a.m[4 * i], b.m[j], a.m[4 * i + 1], b.m[4 + j], a.m[4 * i + 2], b.m[8 + j],
                                 a.m[4 * i + 3], b.m[12 + j]);
    }
  }
  return p;
}

void BuildOrthoMatrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t nearZ,
                      int32_t farZ) {
  // The differences are taken in 64 bits so that bounds of opposite sign near the range ends do
  // not wrap.
  const int64_t width = int64_t{right} - left, height = int64_t{top} - bottom, depth = int64_t{farZ} - nearZ;
  out = FixedMatrix::Identity();
  if (width == 0 || height == 0 || depth == 0) return;
  // The numerator 2 x 65536 is 2.0, and FixedQuotient scales by another 65536, so the result is 2
  // / width in 16.16; the offsets divide two 16.16 values and come out in 16.16 as well.
  out.m[0] = FixedQuotient(2 * 65536, width);
  out.m[3] = FixedQuotient(-(int64_t{right} + left), width);
  out.m[5] = FixedQuotient(2 * 65536, height);
  out.m[7] = FixedQuotient(-(int64_t{top} + bottom), height);
  out.m[10] = FixedQuotient(-2 * 65536, depth);
  out.m[11] = FixedQuotient(-(int64_t{farZ} + nearZ), depth);
}

void BuildFrustumMatrix(FixedMatrix& out, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t nearZ,
                        int32_t farZ) {
  const int64_t width = int64_t{right} - left, height = int64_t{top} - bottom, depth = int64_t{farZ} - nearZ;
  out = FixedMatrix::Identity();
  if (width == 0 || height == 0 || depth == 0) return;
  // The early return above leaves the identity for degenerate bounds; a valid frustum starts from
  // zeros because element 15 must be 0 and element 14 (-1.0) makes w' = -z.
  out = FixedMatrix{};
  out.m[0] = FixedQuotient(2 * int64_t{nearZ}, width);
  out.m[2] = FixedQuotient(int64_t{right} + left, width);
  out.m[5] = FixedQuotient(2 * int64_t{nearZ}, height);
  out.m[6] = FixedQuotient(int64_t{top} + bottom, height);
  out.m[10] = FixedQuotient(-(int64_t{farZ} + nearZ), depth);
  // The fixed product (2f x n) >> 16, kept in 64 bits: far planes beyond
  // 16384 would wrap a 32-bit product.
  out.m[11] = FixedQuotient(-((int64_t{farZ} * nearZ) >> 15), depth);
  out.m[14] = -kFixedOne;
}

void BuildPerspectiveMatrix(FixedMatrix& out, int32_t fovy, int32_t aspect, int32_t nearZ, int32_t farZ) {
  // Integer halving of the 16.16 angle halves it exactly, except that an odd value loses its last
  // unit.
  const int32_t half = fovy / 2;
  const int32_t radians = FixedMul(half, kDegreesToRadians);
  const int32_t sine = FixedSin(radians);
  const int64_t depth = int64_t{farZ} - nearZ;
  out = FixedMatrix::Identity();
  // sine is 0 for a half angle of 0 (and at whole turns), where the cotangent would be a division
  // by zero.
  if (depth == 0 || sine == 0 || aspect == 0) return;
  // cos / sin with both in 16.16 gives the cotangent in 16.16; dividing it by aspect then scales x
  // against y.
  const int32_t cotangent = FixedQuotient(FixedCos(radians), sine);
  out.m[0] = FixedQuotient(cotangent, aspect);
  out.m[5] = cotangent;
  out.m[10] = FixedQuotient(-(int64_t{farZ} + nearZ), depth);
  // The fixed product (-2n x f) >> 16, kept in 64 bits (wraps in 32 bits for
  // far planes from 16384 on).
  out.m[11] = FixedQuotient((-int64_t{nearZ} * farZ) >> 15, depth);
  out.m[14] = -kFixedOne;
  // Identity set element 15 to 1.0; the perspective needs w' = -z alone, so it is cleared.
  out.m[15] = 0;
}

}  // namespace swr

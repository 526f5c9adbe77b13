/*
 * Packs the fitness of 11 or 22 players into one short text that may contain nothing but freeform
 * characters. makeRanges() turns the scale into whole step counts, and playerDigit() rounds one
 * player's values to those steps and folds them into a single digit. encodeFitnessMessage() joins
 * the digits into one BigNumber, writes that in base 74 behind a plain header, and closes with a
 * checksum. The step counts come from the numbers in the header, so a decoder can rebuild them;
 * changing a step constant, the order of the values or the order of the players changes the format
 * for both ends.
 */
#include "vesk/online_coach/fitness_message.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vesk/codec/audio_codec.h"
#include "vesk/param/player_type.h"
#include "vesk/param/server_param.h"

namespace vesk {

// The extern declaration in the header gives this const pointer external linkage. The word is part
// of the text, so it counts towards the size limit and the checksum.
const char* const FITNESS_MESSAGE_WORD = "kfit1";

namespace {

constexpr long MAX_CYCLE = 999999;
constexpr long MAX_STAMINA = 999999;
constexpr long MAX_THOUSANDTHS = 9999;
constexpr long STAMINA_STEP = 200;  // the coarsest stamina step
constexpr long CAPACITY_STEPS = 100;
constexpr long RATE_STEP = 20;            // in thousandths: 0.02
// Being below 74 * 74 = 5476, it leaves remainders that fit two characters: the largest, 5470, is
// 73 * 74 + 68.
constexpr uint32_t CHECK_MODULUS = 5471;  // a prime below 74 * 74

// The steps of each value, derived from the header's fields alone.
struct Ranges {
    long stamina_max = 0;
    long stamina_steps = 0;
    bool capacity = false;
    long recovery_low = 0;
    long recovery_high = 0;
    long recovery_steps = 0;
    long effort_low = 0;
    long effort_high = 0;
    long effort_steps = 0;

    // The number of values one player's digit takes, "not known" (0) included.
    uint32_t radix() const {
        // A count of n steps has n + 1 levels, as both ends are included. For stamina 8000 with
        // capacity, recovery 500 to 1000 and effort 600 to 1000 this gives 1 + 41 * 101 * 26 * 21
        // = 2260987.
        return 1 + static_cast<uint32_t>((stamina_steps + 1) * (capacity ? CAPACITY_STEPS + 1 : 1) *
                                         (recovery_steps + 1) * (effort_steps + 1));
    }
};

// Rounds up, so a step is never coarser than RATE_STEP: 500 to 1000 gives 25 steps, 500 to 1010
// gives 26. Equal bounds give 0 steps, a single level.
long rateSteps(long low, long high) { return (high - low + RATE_STEP - 1) / RATE_STEP; }

// Fills r and returns true, or returns false for a scale the header cannot express; r may then be
// partly filled.
bool makeRanges(const FitnessMessageScale& scale, Ranges& r) {
    const double values[] = {scale.stamina_max, scale.recovery_min, scale.recovery_max,
                             scale.effort_min, scale.effort_max};
    // Comes before the conversions to long, which have no meaningful result for NaN or infinity.
    for (const double v : values) {
        if (!std::isfinite(v) || v < 0.0 || v > 1.0e6) return false;
    }
    r.stamina_max = std::lround(scale.stamina_max);
    r.stamina_steps = (r.stamina_max + STAMINA_STEP - 1) / STAMINA_STEP;
    r.capacity = scale.stamina_capacity >= 0.0;
    // The bounds in thousandths, widened outwards so that the range holds the true one.
    r.recovery_low = static_cast<long>(std::floor(scale.recovery_min * 1000.0 + 1e-6));
    // The 1e-6 absorbs floating-point noise: a product that lands a hair above 1000 must not be
    // widened to 1001.
    r.recovery_high = static_cast<long>(std::ceil(scale.recovery_max * 1000.0 - 1e-6));
    r.effort_low = static_cast<long>(std::floor(scale.effort_min * 1000.0 + 1e-6));
    r.effort_high = static_cast<long>(std::ceil(scale.effort_max * 1000.0 - 1e-6));
    if (r.stamina_max < 1 || r.stamina_max > MAX_STAMINA || r.recovery_low > r.recovery_high ||
        r.recovery_high > MAX_THOUSANDTHS || r.effort_low > r.effort_high ||
        r.effort_high > MAX_THOUSANDTHS) {
        return false;
    }
    r.recovery_steps = rateSteps(r.recovery_low, r.recovery_high);
    r.effort_steps = rateSteps(r.effort_low, r.effort_high);
    return true;
}

// The nearest of the steps 0..steps for x measured in steps; halves go up.
long level(double x, long steps) {
    return std::min(steps, std::max(0L, static_cast<long>(std::floor(x + 0.5))));
}

long rateLevel(double value, long low, long high, long steps) {
    // Equal bounds would make the division below one by zero.
    if (steps == 0) return 0;
    // With 500 to 1000 in 25 steps, 0.75 gives 250 * 25 / 500 = 12.5, which goes up to level 13.
    return level((value * 1000.0 - low) * steps / static_cast<double>(high - low), steps);
}

// One player's digit: 0 when not known, else 1 + the four levels in mixed radix, stamina the
// most significant and effort the least.
uint32_t playerDigit(const FitnessMessageEntry& e, const FitnessMessageScale& scale,
                     const Ranges& r) {
    if (!e.known || !std::isfinite(e.stamina) || !std::isfinite(e.recovery) ||
        !std::isfinite(e.effort)) {
        return 0;
    }
    if (r.capacity && !(std::isfinite(e.capacity) && e.capacity >= 0.0)) return 0;
    // With a maximum of 8000 and 40 steps, 4130 gives 20.65 and so level 21. In the ranges worked
    // out at radix(), a player with everything full ends at digit 2260986, one below the radix.
    long digit = level(e.stamina * r.stamina_steps / r.stamina_max, r.stamina_steps);
    if (r.capacity) {
        const double share =
            scale.stamina_capacity > 0.0 ? e.capacity / scale.stamina_capacity : 0.0;
        digit = digit * (CAPACITY_STEPS + 1) + level(share * CAPACITY_STEPS, CAPACITY_STEPS);
    }
    digit = digit * (r.recovery_steps + 1) +
            rateLevel(e.recovery, r.recovery_low, r.recovery_high, r.recovery_steps);
    digit = digit * (r.effort_steps + 1) +
            rateLevel(e.effort, r.effort_low, r.effort_high, r.effort_steps);
    return 1 + static_cast<uint32_t>(digit);
}

// A non-negative integer of any size, 32-bit limbs, the least significant first.
class BigNumber {
  public:
    // Replaces the number by number * factor + addend. Zero is the empty vector, so a zero addend
    // leaves it empty. The 64-bit intermediate cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is still
    // below 2^64.
    void mulAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (uint32_t& limb : M_limbs) {
            const uint64_t v = static_cast<uint64_t>(limb) * factor + carry;
            limb = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) M_limbs.push_back(static_cast<uint32_t>(carry));
    }
    // Divides in place and returns the remainder.
    uint32_t divide(uint32_t divisor) {
        uint64_t rest = 0;
        for (auto it = M_limbs.rbegin(); it != M_limbs.rend(); ++it) {
            // rest is below the divisor, so the quotient of each step fits one limb.
            const uint64_t v = (rest << 32) | *it;
            *it = static_cast<uint32_t>(v / divisor);
            rest = v % divisor;
        }
        while (!M_limbs.empty() && M_limbs.back() == 0) M_limbs.pop_back();
        return static_cast<uint32_t>(rest);
    }
    // Subtracts 1 from a number above 0.
    void decrement() {
        for (uint32_t& limb : M_limbs) {
            // A limb of 0 wraps to the largest value and the borrow moves on to the next limb; the
            // first non-zero limb ends it.
            if (limb-- != 0) break;
        }
        while (!M_limbs.empty() && M_limbs.back() == 0) M_limbs.pop_back();
    }
    bool isZero() const { return M_limbs.empty(); }

  private:
    std::vector<uint32_t> M_limbs;
};

// The number of base-74 digits of the largest number below radix^count.
size_t dataLength(uint32_t radix, size_t count) {
    // Builds 1, multiplies it by the radix count times and subtracts 1. For radix 2260987 the
    // result has 75 characters for 22 players and 38 for 11.
    BigNumber largest;
    largest.mulAdd(1, 1);
    for (size_t i = 0; i < count; ++i) largest.mulAdd(radix, 0);
    largest.decrement();
    size_t length = 0;
    while (!largest.isZero()) {
        largest.divide(AudioCodec::CHAR_SIZE);
        ++length;
    }
    return length;
}

}  // namespace

FitnessMessageScale FitnessMessageScale::fromParams() {
    const ServerParam& sp = ServerParam::i();
    FitnessMessageScale scale;
    scale.stamina_max = sp.staminaMax();
    scale.stamina_capacity = sp.staminaCapacity();
    scale.recovery_min = sp.recoverMin();
    // Keeps the upper bound from falling below the lower one, which makeRanges() would refuse.
    scale.recovery_max = std::max(sp.recoverInit(), sp.recoverMin());
    scale.effort_min = sp.defaultEffortMin();
    scale.effort_max = sp.defaultEffortMax();
    for (const auto& pair : PlayerTypeSet::i().playerTypeMap()) {
        scale.effort_min = std::min(scale.effort_min, pair.second.effortMin());
        scale.effort_max = std::max(scale.effort_max, pair.second.effortMax());
    }
    return scale;
}

std::string encodeFitnessMessage(long cycle, const std::vector<FitnessMessageEntry>& entries,
                                 const FitnessMessageScale& scale, std::size_t max_size,
                                 FitnessMessageSides sides) {
    Ranges r;
    if (entries.size() != 22 || cycle < 0 || cycle > MAX_CYCLE || !makeRanges(scale, r)) {
        return std::string();
    }
    const size_t first = sides == FitnessMessageSides::RIGHT ? 11 : 0;
    const size_t count = sides == FitnessMessageSides::BOTH ? 22 : 11;
    const char side = sides == FitnessMessageSides::BOTH   ? 'b'
                      : sides == FitnessMessageSides::LEFT ? 'l'
                                                           : 'r';

    std::string text = std::string("(") + FITNESS_MESSAGE_WORD + ' ' + std::to_string(cycle) + ' ' +
                       side + ' ' + std::to_string(r.stamina_max) + ' ' + (r.capacity ? 'c' : 'n') +
                       ' ' + std::to_string(r.recovery_low) + ' ' +
                       std::to_string(r.recovery_high) + ' ' + std::to_string(r.effort_low) + ' ' +
                       std::to_string(r.effort_high) + ' ';
    const uint32_t radix = r.radix();
    const size_t length = dataLength(radix, count);
    // The 3 stands for the two check characters and the closing parenthesis. A text that is too
    // long is given up whole, since a cut one could not be decoded.
    if (text.size() + length + 3 > max_size) return std::string();

    BigNumber number;
    for (size_t i = first; i < first + count; ++i) {
        // The first player becomes the most significant digit, so a decoder that divides by the
        // radix gets the last player first.
        number.mulAdd(radix, playerDigit(entries[i], scale, r));
    }
    std::string data(length, AudioCodec::CHAR_SET[0]);
    // Division yields the least significant character first, hence the filling from the back.
    // Leading places keep the zero character, so the length depends on the header and not on the
    // players' values.
    for (size_t k = length; k-- > 0;) {
        data[k] = AudioCodec::CHAR_SET[number.divide(AudioCodec::CHAR_SIZE)];
    }
    text += data;

    // Every character up to here, weighted by its place from 1: a changed character always
    // changes the sum, as no weight or digit difference is a multiple of the prime modulus.
    uint32_t check = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        check = (check + static_cast<uint32_t>(i + 1) *
                             static_cast<uint32_t>(AudioCodec::i().digitOf(text[i]))) %
                CHECK_MODULUS;
    }
    text += AudioCodec::CHAR_SET[check / AudioCodec::CHAR_SIZE];
    text += AudioCodec::CHAR_SET[check % AudioCodec::CHAR_SIZE];
    text += ')';
    return text;
}

bool isFreeformPassable(const std::string& text) {
    // all_of is true for an empty range, so the empty text needs its own answer.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return AudioCodec::i().digitOf(c) >= 0; });
}

}  // namespace vesk

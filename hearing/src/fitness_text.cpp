/*
 * Decodes a fitness message by reading its body as one big base-74 number whose digits in base
 * radix are the players. The header is read first, since its ranges fix the radix, the number of
 * data characters and how levels turn back into values. Length, alphabet and check digits are
 * tested before any player is stored; a failure goes through fail(), which leaves kind ERROR and
 * no players. The types message is a plain list and shares only the text cursor and fail().
 */
#include "fitness_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "text_reader.h"

namespace kestro_hearing {

const char ALPHABET[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ().+-*/?<>_";

int digitOf(char c) {
    for (int k = 0; k < ALPHABET_SIZE; ++k) {
        if (ALPHABET[k] == c) return k;
    }
    return -1;
}

namespace {

constexpr long STAMINA_STEP = 200;
constexpr long CAPACITY_STEPS = 100;
constexpr long RATE_STEP = 20;  // thousandths
constexpr uint32_t CHECK_MODULUS = 5471;

void fail(Heard& out, const std::string& why) {
    out.kind = Kind::ERROR;
    out.error = why;
    out.players.clear();
}

// A non-negative integer of any size, 32-bit limbs, the least significant first.
class BigNumber {
  public:
    // Computes number * factor + addend. A 32-bit limb times a 32-bit factor plus a 32-bit carry
    // stays below 2^64, so v cannot overflow. Zero is the empty vector, so leading zero digits add
    // no limb.
    void mulAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (uint32_t& limb : M_limbs) {
            const uint64_t v = static_cast<uint64_t>(limb) * factor + carry;
            limb = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) M_limbs.push_back(static_cast<uint32_t>(carry));
    }
    // Long division from the top limb down: the quotient stays here, the remainder is returned.
    // rest is below divisor, so each quotient limb fits 32 bits. divisor must not be 0.
    uint32_t divide(uint32_t divisor) {
        uint64_t rest = 0;
        for (auto it = M_limbs.rbegin(); it != M_limbs.rend(); ++it) {
            const uint64_t v = (rest << 32) | *it;
            *it = static_cast<uint32_t>(v / divisor);
            rest = v % divisor;
        }
        while (!M_limbs.empty() && M_limbs.back() == 0) M_limbs.pop_back();
        return static_cast<uint32_t>(rest);
    }
    void decrement() {
        for (uint32_t& limb : M_limbs) {
            // A zero limb wraps to its maximum and borrows from the next: limbs {0, 1} become
            // {4294967295, 0}, and the trim below drops the top zero, as isZero() needs.
            if (limb-- != 0) break;
        }
        while (!M_limbs.empty() && M_limbs.back() == 0) M_limbs.pop_back();
    }
    bool isZero() const { return M_limbs.empty(); }

  private:
    std::vector<uint32_t> M_limbs;
};

// Counts the base-74 digits of radix^count - 1, the largest number that count players can form.
// The decrement matters at exact powers: radix 74 with one player needs 1 character, not 2.
std::size_t dataLength(uint32_t radix, std::size_t count) {
    BigNumber largest;
    largest.mulAdd(1, 1);
    for (std::size_t i = 0; i < count; ++i) largest.mulAdd(radix, 0);
    largest.decrement();
    std::size_t length = 0;
    while (!largest.isZero()) {
        largest.divide(ALPHABET_SIZE);
        ++length;
    }
    return length;
}

double rateValue(long low, long high, long steps, long level) {
    // steps is 0 when low equals high. Otherwise low 500, high 1000, 25 steps and level 10 give
    // 0.7.
    if (steps == 0) return low / 1000.0;
    return (low + level * static_cast<double>(high - low) / steps) / 1000.0;
}

}  // namespace

void readFitness(std::string_view text, Heard& out) {
    TextReader in(text);
    in.take("(kfit1 ");
    long cycle = 0, stamina_max = 0, rec_low = 0, rec_high = 0, eff_low = 0, eff_high = 0;
    char sides = 0, capacity = 0;
    const bool header = in.number(6, cycle) && in.take(" ") && (sides = in.oneOf("blr")) != 0 &&
                        in.take(" ") && in.number(6, stamina_max) && in.take(" ") &&
                        (capacity = in.oneOf("cn")) != 0 && in.take(" ") && in.number(4, rec_low) &&
                        in.take(" ") && in.number(4, rec_high) && in.take(" ") &&
                        in.number(4, eff_low) && in.take(" ") && in.number(4, eff_high) &&
                        in.take(" ");
    if (!header) {
        fail(out,
             "fitness message: malformed header at character " + std::to_string(in.place() + 1));
        return;
    }
    // A stamina_max of 0 would mean zero stamina steps and a division by zero further down.
    if (stamina_max < 1 || rec_low > rec_high || eff_low > eff_high) {
        fail(out, "fitness message: header out of range (stamina_max " +
                      std::to_string(stamina_max) + ", recovery " + std::to_string(rec_low) +
                      " to " + std::to_string(rec_high) + ", effort " + std::to_string(eff_low) +
                      " to " + std::to_string(eff_high) + ")");
        return;
    }
    // Steps round up and values are later spread evenly over them, so the top level is exactly the
    // maximum: 8100 gives 41 steps, and level 41 reads 8100.
    const long stamina_steps = (stamina_max + STAMINA_STEP - 1) / STAMINA_STEP;
    const long capacity_levels = capacity == 'c' ? CAPACITY_STEPS + 1 : 1;
    const long rec_steps = (rec_high - rec_low + RATE_STEP - 1) / RATE_STEP;
    const long eff_steps = (eff_high - eff_low + RATE_STEP - 1) / RATE_STEP;
    // The extra 1 is digit 0, a player who is not known. With stamina_max 8000, capacity given,
    // recovery 500 to 1000 and effort 600 to 1000 this is 1 + 41 * 101 * 26 * 21 = 2260987, and 22
    // players take 75 characters.
    const uint64_t radix64 = 1 + static_cast<uint64_t>(stamina_steps + 1) * capacity_levels *
                                     (rec_steps + 1) * (eff_steps + 1);
    if (radix64 > UINT32_MAX) {
        fail(out, "fitness message: header out of range (too many steps per player)");
        return;
    }
    const uint32_t radix = static_cast<uint32_t>(radix64);
    const std::size_t count = sides == 'b' ? 22 : 11;
    const std::size_t length = dataLength(radix, count);

    const std::size_t header_end = in.place();
    const std::size_t due = length + 3;  // the data, two check digits, ')'
    // The length test comes first: it proves the text is not empty before back() looks at it, and
    // keeps the indexes below inside the text.
    if (in.left() != due || text.back() != ')') {
        fail(out, "fitness message: " + std::to_string(in.left()) +
                      " characters after the header where " + std::to_string(due) + " are due");
        return;
    }
    uint32_t check = 0;
    BigNumber number;
    for (std::size_t i = 0; i < header_end + length + 2; ++i) {
        const int digit = digitOf(text[i]);
        if (digit < 0) {
            fail(out, "fitness message: character " + std::to_string(i + 1) +
                          " is outside the alphabet");
            return;
        }
        if (i < header_end + length) {
            // Weighting by position makes two swapped neighbours change the sum. The header counts
            // too, the check digits do not; a remainder is below 74 * 74 = 5476, so two digits
            // hold it.
            check = (check + static_cast<uint32_t>(i + 1) * static_cast<uint32_t>(digit)) %
                    CHECK_MODULUS;
        }
        if (i >= header_end && i < header_end + length) {
            number.mulAdd(ALPHABET_SIZE, static_cast<uint32_t>(digit));
        }
    }
    const uint32_t given =
        static_cast<uint32_t>(digitOf(text[header_end + length]) * ALPHABET_SIZE +
                              digitOf(text[header_end + length + 1]));
    if (given != check) {
        fail(out, "fitness message: check " + std::to_string(given) + " where the text gives " +
                      std::to_string(check));
        return;
    }

    std::vector<uint32_t> digits(count);
    // The last player is the lowest digit, so division yields the players backwards. The
    // characters can hold more than radix^count - 1; a rest then remains.
    for (std::size_t k = count; k-- > 0;) digits[k] = number.divide(radix);
    if (!number.isZero()) {
        fail(out,
             "fitness message: the number is too large for " + std::to_string(count) + " players");
        return;
    }

    out.kind = Kind::FITNESS;
    out.for_cycle = cycle;
    out.stamina_max = static_cast<double>(stamina_max);
    out.players.clear();
    for (std::size_t k = 0; k < count; ++k) {
        Entry e;
        e.side = sides == 'r' || (sides == 'b' && k >= 11) ? 'r' : 'l';
        e.unum = static_cast<int>(k % 11) + 1;
        if (digits[k] != 0) {
            // Peels off effort, recovery, capacity, then stamina. With the ranges of the radix
            // example, digit 1130766 gives levels 20, 25, 50 and 20: effort 1.0, recovery 1.0,
            // capacity 0.5, stamina 4000.
            uint32_t v = digits[k] - 1;
            const long eff = static_cast<long>(v % (eff_steps + 1));
            v /= static_cast<uint32_t>(eff_steps + 1);
            const long rec = static_cast<long>(v % (rec_steps + 1));
            v /= static_cast<uint32_t>(rec_steps + 1);
            const long cap = static_cast<long>(v % capacity_levels);
            v /= static_cast<uint32_t>(capacity_levels);
            e.known = true;
            e.stamina = static_cast<double>(v) * stamina_max / stamina_steps;
            if (capacity == 'c') e.capacity = cap / static_cast<double>(CAPACITY_STEPS);
            e.recovery = rateValue(rec_low, rec_high, rec_steps, rec);
            e.effort = rateValue(eff_low, eff_high, eff_steps, eff);
        }
        out.players.push_back(e);
    }
}

void readPlayerTypes(std::string_view text, Heard& out) {
    TextReader in(text);
    in.take("(player_types ");
    for (int unum = 1; unum <= 11; ++unum) {
        long u = 0, type = 0;
        const std::size_t start = in.place();
        // The opponents must run from 1 to 11 in order with nothing between the pairs; -1 is
        // accepted as a type.
        if (!(in.take("(") && in.number(2, u) && u == unum && in.take(" ") &&
              in.number(4, type, true) && type >= -1 && in.take(")"))) {
            fail(out, "player_types message: malformed at character " + std::to_string(start + 1) +
                          " (opponent " + std::to_string(unum) + ")");
            return;
        }
        out.types[unum - 1] = static_cast<int>(type);
    }
    if (!in.take(")") || !in.atEnd()) {
        fail(out, "player_types message: malformed at character " + std::to_string(in.place() + 1) +
                      " (after the eleventh opponent)");
        return;
    }
    out.kind = Kind::PLAYER_TYPES;
}

}  // namespace kestro_hearing

#pragma once

// The halves of a match in cycles, as the server's parameters announce them: the normal halves,
// then the extra halves that follow a draw. The fitness estimate, the world model and the
// substitutions all need to know where a half ends and whether a cycle is in extra time.

namespace vesk {

class MatchHalves {
  public:
    // From the server's parameters as they stand now. The server announces the halves in
    // seconds of simulator steps; absurd values are bounded so that no arithmetic overflows.
    static MatchHalves fromServerParam();
    MatchHalves(long half_cycles, long normal_halves, long extra_half_cycles, long extra_halves);
    MatchHalves() : MatchHalves(0, 0, 0, 0) {}

    long halfCycles() const { return M_half; }
    long extraHalfCycles() const { return M_extra_half; }
    // The cycle regular time ends; 0 when the halves are unknown.
    long normalEnd() const { return M_normal_end; }
    // The cycle the last extra half ends (normalEnd() without extra time).
    long extraEnd() const { return M_extra_end; }
    bool extraTimePossible() const { return M_extra_end > M_normal_end; }

    // The cycle the half that a cycle lies in ends, regular or extra; -1 after the last.
    long halfEnd(long cycle) const;
    // The cycle that half began (its kick-off); -1 after the last.
    long halfStart(long cycle) const;
    // The cycles left in the half at cycle, regular or extra; 0 after the last.
    long cyclesLeftInHalf(long cycle) const;

    // The halves by number, 0 for the first, the normal ones before the extra ones.
    long normalHalves() const { return M_normal_halves; }
    long extraHalves() const { return M_extra_halves; }
    long halves() const { return M_normal_halves + M_extra_halves; }
    bool isExtraHalf(long half) const { return half >= M_normal_halves; }
    // The cycle of the half's kick-off, and the cycle at which it ends.
    long startOfHalf(long half) const;
    long endOfHalf(long half) const { return startOfHalf(half + 1); }
    // The half that the step ending at cycle belongs to: cycles startOfHalf + 1 to endOfHalf
    // (the server calls a half's end at its last cycle); the first and the last half take
    // what lies before and after.
    long halfOfStep(long cycle) const;

  private:
    long M_half;
    long M_normal_halves;
    long M_extra_half;
    long M_extra_halves;
    long M_normal_end;
    long M_extra_end;
};

}  // namespace vesk

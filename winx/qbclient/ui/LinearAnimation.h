#pragma once
// LinearAnimation: a number that moves linearly from a start value to an
// end value over a span of milliseconds, for expand and collapse movements.
//
// The owner samples it: Update before reading `current`, whenever it
// repaints or ticks. Time is the platform clock's tick count, so a wrap of
// the 32-bit count is harmless and a test clock drives it.
//
// A plain value owned by its view; used on the view's thread only.

#include "platform/Types.h"

class LinearAnimation {
public:
    static constexpr int kStopped = 0;
    static constexpr int kRunning = 2;

    // from, to and current = from; stopped, not reversed.
    void Init(float from, float to, DWORD duration);
    // Runs from now on; current keeps its value until the first Update.
    void Start(float from, float to);
    // Moves current to where the time run so far puts it; at the end it
    // lands exactly on "to" ("from" when reversed) and stops.
    void Update();

    float from = 0.0f;
    float to = 0.0f;
    float current = 0.0f;
    DWORD elapsed = 0;
    DWORD lastTick = 0;
    DWORD duration = 0;
    int state = kStopped;
    // Set by the owner: the value runs from "to" back to "from".
    bool reverse = false;
};

#include "qbclient/ui/LinearAnimation.h"

#include "platform/Clock.h"

void LinearAnimation::Init(float startValue, float endValue, DWORD length)
{
    from = startValue;
    to = endValue;
    current = startValue;
    duration = length;
    state = kStopped;
    reverse = false;
}

void LinearAnimation::Start(float startValue, float endValue)
{
    from = startValue;
    to = endValue;
    state = kRunning;
    lastTick = GetTickCount();
    elapsed = 0;
}

void LinearAnimation::Update()
{
    if (state != kRunning)
        return;
    const DWORD now = GetTickCount();
    elapsed += now - lastTick;  // unsigned: a wrap of the tick count cancels out
    lastTick = now;
    if (elapsed < duration) {
        const float delta = (to - from) * static_cast<float>(elapsed) / static_cast<float>(duration);
        current = reverse ? to - delta : from + delta;
    } else {
        current = reverse ? from : to;
        state = kStopped;
    }
}

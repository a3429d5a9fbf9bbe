// The classic rand rule over one process-wide state.
#include "scenes/Random.h"

void DemoRandom::seed(std::uint32_t value)
{
    state = value;
}

int DemoRandom::next()
{
    state = state * 214013u + 2531011u; // unsigned arithmetic wraps mod 2^32
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

double DemoRandom::unit()
{
    return static_cast<double>(next()) / maxDraw;
}

float DemoRandom::uniform(double lo, double hi)
{
    return static_cast<float>(lo + unit() * (hi - lo));
}

float DemoRandom::signedUnit()
{
    return static_cast<float>(unit() * 2.0 - 1.0);
}

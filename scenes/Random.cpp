// The classic rand rule over one process-wide state.
#include "scenes/Random.h"

void DemoRandom::seed(std::uint32_t value)
{
    state = value;
}

int DemoRandom::next()
{
    state = state * 214013u + 2531011u; // unsigned arithmetic wraps mod 2^32
    // From the initial state 1 the new state is 2745024, and 2745024 >> 16 = 41, so the first draw
    // after start is 41.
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

std::pair<float, float> DemoRandom::triangleWeights()
{
    double a = 0.0;
    double b = 0.0;
    // Pairs with a + b > 1 fall outside the triangle and are redrawn, so each call takes a varying
    // even number of draws, which shifts every later draw.
    do {
        a = unit();
        b = unit();
    } while (a + b > 1.0);
    return {static_cast<float>(a), static_cast<float>(b)};
}

/*
 * Works out, for one axis, which source samples feed each output and how strongly, then applies
 * that to rows of four-channel floats. MakeResamplePlan does all the kernel arithmetic once, so
 * ResampleRow only multiplies and adds and can serve any number of rows with the same plan. The
 * plan owns three arrays, which FreeResamplePlan releases.
 */
#include "resample.h"

#include <cmath>
#include <cstdlib>

#include "portable_math.h"

namespace {

const double kLobes = 3;  // Lanczos-3
const double kPi = 3.14159265358979323846;

// At 0 the quotient would be 0 / 0; its limit there is 1.
double Sinc(double x) { return x == 0 ? 1 : PortableSin(kPi * x) / (kPi * x); }

double Lanczos3(double x) { return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0; }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

bool MakeResamplePlan(double start, double step, int outputs, int sourceSize, ResamplePlan* plan)
{
    // Shrinking widens the kernel so that it averages over every sample the
    // output covers; enlarging keeps it at its own width.
    double scale = step > 1 ? step : 1;
    double support = kLobes * scale;
    // With step 1 and a whole start, every other sample lies a whole distance from the output's
    // centre, where the kernel is zero but for rounding, so one weight of 1 does the same work
    // exactly.
    bool aligned = step == 1 && start == std::floor(start);
    int taps = aligned ? 1 : static_cast<int>(std::ceil(2 * support)) + 1;

    *plan = ResamplePlan{outputs, taps, nullptr, nullptr, nullptr, 0, 0};
    plan->first = static_cast<int*>(malloc(sizeof(int) * outputs));
    plan->count = static_cast<int*>(malloc(sizeof(int) * outputs));
    // Zeroed because the weights are added up in place below.
    plan->weights = static_cast<float*>(calloc(static_cast<size_t>(outputs) * taps, sizeof(float)));
    if (!plan->first || !plan->count || !plan->weights) {
        FreeResamplePlan(plan);
        return false;
    }

    for (int i = 0; i < outputs; ++i) {
        float* weights = plan->weights + static_cast<size_t>(i) * taps;
        if (aligned) {
            plan->first[i] = Clamp(static_cast<int>(start) + i, 0, sourceSize - 1);
            plan->count[i] = 1;
            weights[0] = 1;
            continue;
        }
        // The samples whose centres (k + 0.5) lie within the support around
        // the output's centre; those beyond an edge count as the edge sample.
        double centre = start + (i + 0.5) * step;
        // The bounds leave out samples exactly at the support's edge, where the kernel is zero.
        // With start 0 and step 2, output 0 has centre 1 and support 6, so low is -5 and high is
        // 6. In a source of seven samples or more the window is then 0 to 6, and the weights of
        // samples -5 to 0 all gather in weights[0].
        int low = static_cast<int>(std::floor(centre - support - 0.5)) + 1;
        int high = static_cast<int>(std::ceil(centre + support - 0.5)) - 1;
        int first = Clamp(low, 0, sourceSize - 1);
        int last = Clamp(high, 0, sourceSize - 1);
        double total = 0;
        for (int k = low; k <= high; ++k) {
            double weight = Lanczos3((k + 0.5 - centre) / scale);
            weights[Clamp(k, 0, sourceSize - 1) - first] += static_cast<float>(weight);
            total += weight;
        }
        plan->first[i] = first;
        plan->count[i] = last - first + 1;
        // Sampled at discrete points the kernel does not sum to exactly 1; dividing by the total
        // keeps an even area at its own value.
        for (int k = 0; k < plan->count[i]; ++k) weights[k] = static_cast<float>(weights[k] / total);
    }
    // With a positive step the windows only move towards higher samples, so the first and last
    // outputs bound them all. This needs at least one output.
    plan->sourceBegin = plan->first[0];
    plan->sourceEnd = plan->first[outputs - 1] + plan->count[outputs - 1];
    return true;
}

void FreeResamplePlan(ResamplePlan* plan)
{
    free(plan->first);
    free(plan->count);
    free(plan->weights);
    plan->first = plan->count = nullptr;
    plan->weights = nullptr;
}

void ResampleRow(const ResamplePlan& plan, const float* sourceRow, float* outputRow)
{
    for (int i = 0; i < plan.outputs; ++i) {
        const float* weights = plan.weights + static_cast<size_t>(i) * plan.taps;
        // The row starts at sourceBegin, not at sample 0, hence the subtraction.
        const float* sample = sourceRow + static_cast<size_t>(plan.first[i] - plan.sourceBegin) * 4;
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < plan.count[i]; ++k, sample += 4)
            for (int c = 0; c < 4; ++c) sum[c] += weights[k] * sample[c];
        // The kernel has negative lobes, so values may fall outside the input's range; they are
        // passed on unclamped.
        for (int c = 0; c < 4; ++c) outputRow[i * 4 + c] = sum[c];
    }
}

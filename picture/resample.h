// One axis of a resampling: which source samples make each output sample and
// with what weights. A two-dimensional resampling is two of these, applied
// one after the other (the rows first, then the columns).
#pragma once

struct ResamplePlan {
    int outputs;
    int taps;       // weights stored per output: the widest window
    int* first;     // per output: the first source sample of its window
    int* count;     // per output: how many samples its window holds
    float* weights; // outputs × taps, each output's weights summing to 1
    int sourceBegin;  // the samples any window touches: [sourceBegin, sourceEnd)
    int sourceEnd;
};

// The plan for `outputs` samples, output i covering source coordinates
// start + i × step to start + (i + 1) × step (source sample k covers k to
// k + 1) in a source of `sourceSize` samples, filtered with Lanczos-3 widened
// by the step when it shrinks. Samples beyond the source's edges are the
// edge's. Where each output lies exactly on one source sample (step 1, whole
// start) it takes that sample alone. False when memory ran out.
bool MakeResamplePlan(double start, double step, int outputs, int sourceSize, ResamplePlan* plan);
void FreeResamplePlan(ResamplePlan* plan);

// Resamples one row of premultiplied RGBA floats, four per sample, holding
// the source samples from plan.sourceBegin on, into plan.outputs samples.
void ResampleRow(const ResamplePlan& plan, const float* sourceRow, float* outputRow);

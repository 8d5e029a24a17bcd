// The 15 x 15 window sums of the automatic star search. Internal to the star
// search (star_autofind.cpp); declared here so that its tests reach it.
#pragma once

// The sum in double of the 15 x 15 floats from base (row pitch w, at least
// 15) into *sum, true, when every order of adding them gives the bits of the
// sum in row order: when all are finite and the exponent fields of the
// largest and the smallest magnitude differ by 21 at most (zeros and
// denormals have the field 0). False otherwise, *sum untouched. Reads the
// window only.
bool WindowSumAnyOrder(const float* base, int w, double* sum);

// The builds of WindowSumAnyOrder for the vector units this processor has
// (the best first, the one in use by default) and a choice among them, so
// that each can be checked; every build gives the same answer and bits.
int WindowSumBuilds();
void UseWindowSumBuild(int index);
// "avx2" or "baseline": the vector unit of a build.
const char* WindowSumBuildName(int index);

// The parameter block of each wiring, as the three vehicles compile it in. The float
// literals are the nearest binary32 values (0.01F reads 0.009999999776482582 widened).
#pragma once

#include "network.h"

inline constexpr NetworkParameters divisiveParameters{.A = 250,
                                                      .B = 100,
                                                      .C = 25,
                                                      .D = 7.5F,
                                                      .E = 0.5F,
                                                      .F = 0.15F,
                                                      .offset = 500,
                                                      .tonic = 0.25F,
                                                      .gain = 60,
                                                      .dt = 0.01F,
                                                      .tau = 0.01F};

// Only the slope of the interneuron logistic and the tonic drive differ from divisive.
inline constexpr NetworkParameters subtractiveParameters{.A = 250,
                                                         .B = 100,
                                                         .C = 25,
                                                         .D = 7.5F,
                                                         .E = 0.5F,
                                                         .F = 0.2F,
                                                         .offset = 500,
                                                         .tonic = 1.15F,
                                                         .gain = 60,
                                                         .dt = 0.01F,
                                                         .tau = 0.01F};

// No interneurons, so E, F and tonic stay 0; a motor gain of 50, not 60.
inline constexpr NetworkParameters twoLayerParameters{
    .A = 250, .B = 100, .C = 25, .D = 7.5F, .offset = 500, .gain = 50, .dt = 0.01F, .tau = 0.01F};

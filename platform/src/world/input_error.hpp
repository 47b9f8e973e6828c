// The platform's sources name the public header by this short name.
#pragma once

#include "pucksim/input_error.hpp"

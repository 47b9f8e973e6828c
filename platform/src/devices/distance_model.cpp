#include "distance_model.hpp"

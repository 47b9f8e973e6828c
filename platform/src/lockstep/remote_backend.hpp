// The controller's side of a lockstep world (lockstep.hpp): a backend whose steps are
// taken by the world host.
#pragma once

#include <memory>

#include "backend.hpp"
#include "settings.hpp"

namespace pucksim {

// Joins the world of settings.lockstep as the robot the settings choose; throws InputError
// when there is none such, or it has a controller already.
std::unique_ptr<Backend> join_lockstep_world(const Settings& settings);

}  // namespace pucksim

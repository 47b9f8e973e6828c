// World files written by the tests themselves.
#pragma once

#include <string>

namespace testing_support {

// A world of the given coordinate system ("ENU", "NUE", "EUN") holding `nodes`.
inline std::string world_text(const std::string& frame, const std::string& nodes) {
    return "#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem \"" + frame + "\" }\n" + nodes;
}

// An e-puck run by the world probe, with its GPS and compass, and `fields` of its own.
inline std::string probe_epuck(const std::string& fields) {
    return "E-puck { " + fields +
           " controller \"world_probe\" turretSlot [ GPS { name \"gps\" } Compass { name "
           "\"comp1\" } ] }\n";
}

}  // namespace testing_support

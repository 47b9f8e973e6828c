// What the C++ Robot hands out, printed for robot_objects_test: for each device, whether the
// getters by index, by name and by kind give one object; then the getters asked for a name
// of another kind, or none. With the argument "twice" it makes a second Robot.
#include <webots/Robot.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace webots;

// The second pointer is the getter's result. It is tested for null first, so two null pointers
// give "null" and not "same".
const char* same(const void* a, const void* b) {
    return !b ? "null" : a == b ? "same" : "other";
}

// The typed getter of the device's kind, as a Device; nullptr for a kind without one.
Device* typed(Robot& robot, int nodeType, const std::string& name) {
    // Each result is converted to Device* on return, so the caller compares pointers of one type.
    // Both motor kinds share one getter, and a kind not listed ends as "null" in the printed line.
    switch (nodeType) {
        case WB_NODE_ROTATIONAL_MOTOR:
        case WB_NODE_LINEAR_MOTOR:
            return robot.getMotor(name);
        case WB_NODE_POSITION_SENSOR:
            return robot.getPositionSensor(name);
        case WB_NODE_DISTANCE_SENSOR:
            return robot.getDistanceSensor(name);
        case WB_NODE_LIGHT_SENSOR:
            return robot.getLightSensor(name);
        case WB_NODE_LED:
            return robot.getLED(name);
        case WB_NODE_GPS:
            return robot.getGPS(name);
        case WB_NODE_COMPASS:
            return robot.getCompass(name);
        case WB_NODE_ACCELEROMETER:
            return robot.getAccelerometer(name);
        case WB_NODE_GYRO:
            return robot.getGyro(name);
        case WB_NODE_SPEAKER:
            return robot.getSpeaker(name);
        case WB_NODE_CAMERA:
            return robot.getCamera(name);
        default:
            return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Robot robot;
    // The first Robot is still alive when the second is constructed. The line below is printed
    // only if that constructor returns, so its absence from the output shows that the program
    // ended inside it.
    if (argc > 1 && std::strcmp(argv[1], "twice") == 0) {
        Robot second;
        std::puts("made a second Robot");
        return 0;
    }
    for (int i = 0; i < robot.getNumberOfDevices(); ++i) {
        Device* device = robot.getDeviceByIndex(i);
        const std::string name = device->getName();
        // Device names contain spaces, so a bar ends the name and separates what follows: node
        // type, then the results by name, by index and by kind. The test splits the line at the
        // first bar, so this order and the "device " prefix must stay as they are.
        std::printf("device %d %s|%d|%s|%s|%s\n", i, name.c_str(), device->getNodeType(),
                    same(device, robot.getDevice(name)), same(device, robot.getDeviceByIndex(i)),
                    same(device, typed(robot, device->getNodeType(), name)));
    }
    // Both pointers are dereferenced in the table below without a check, so the robot must have
    // these two devices.
    Motor* left = robot.getMotor("left wheel motor");
    PositionSensor* encoder = robot.getPositionSensor("left wheel sensor");
    // All getters are called while the array is being filled, before the first check is printed.
    // An entry passes when both pointers are equal, so a null in the last column means that the
    // getter must refuse the request.
    const struct {
        const char* what;
        const void* got;
        const void* expected;
    } checks[] = {
        {"motor's sensor", left->getPositionSensor(), encoder},
        {"sensor's motor", encoder->getMotor(), left},
        {"right motor's sensor", robot.getMotor("right wheel motor")->getPositionSensor(),
         robot.getPositionSensor("right wheel sensor")},
        {"keyboard", robot.getKeyboard(), robot.getKeyboard()},
        {"brake", left->getBrake(), nullptr},
        {"unknown name", robot.getDevice("no such device"), nullptr},
        {"unknown motor", robot.getMotor("no such device"), nullptr},
        {"index past the end", robot.getDeviceByIndex(robot.getNumberOfDevices()), nullptr},
        {"index -1", robot.getDeviceByIndex(-1), nullptr},
        {"motor named ps0", robot.getMotor("ps0"), nullptr},
        {"distance sensor named left wheel motor", robot.getDistanceSensor("left wheel motor"),
         nullptr},
        {"position sensor named left wheel motor", robot.getPositionSensor("left wheel motor"),
         nullptr},
        {"light sensor named led0", robot.getLightSensor("led0"), nullptr},
        {"LED named ls0", robot.getLED("ls0"), nullptr},
        {"GPS named comp1", robot.getGPS("comp1"), nullptr},
        {"compass named gps", robot.getCompass("gps"), nullptr},
        {"gyro named accelerometer", robot.getGyro("accelerometer"), nullptr},
        {"accelerometer named gyro", robot.getAccelerometer("gyro"), nullptr},
        {"speaker named camera", robot.getSpeaker("camera"), nullptr},
        {"camera named speaker", robot.getCamera("speaker"), nullptr},
    };
    // The test searches these lines for "NOT", so no label in the table may contain that word in
    // capitals.
    for (const auto& check : checks) {
        std::printf("%s: %s\n", check.what,
                    check.got == check.expected ? "as expected" : "NOT as expected");
    }
    // Half a degree is 0.5 * 60 = 30 minutes, so -12.5 comes out as minus 12 degrees, 30 minutes
    // and 0 seconds. The test finds this line and the next by counting from the end of the output,
    // so they must remain the last two.
    std::printf("angle %s\n", GPS::convertToDegreesMinutesSeconds(-12.5).c_str());
    std::printf("mode %d, model %s\n", static_cast<int>(robot.getMode()), robot.getModel().c_str());
    return 0;
}

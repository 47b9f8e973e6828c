// webots::Robot: the robot a C++ controller runs, over the C API of <webots/robot.h>.
//
// A program makes one Robot: its constructor is wb_robot_init and its destructor
// wb_robot_cleanup. The Robot makes the object of a device the first time it is asked for
// and keeps it, one per device, so every getter hands out the same object for the same
// device; they are deleted with the Robot. Header-only, so a controller links only the
// library.
#pragma once

#include <webots/robot.h>
#include <webots/Accelerometer.hpp>
#include <webots/Camera.hpp>
#include <webots/Compass.hpp>
#include <webots/Device.hpp>
#include <webots/DistanceSensor.hpp>
#include <webots/Emitter.hpp>
#include <webots/GPS.hpp>
#include <webots/Gyro.hpp>
#include <webots/Keyboard.hpp>
#include <webots/LED.hpp>
#include <webots/LightSensor.hpp>
#include <webots/Motor.hpp>
#include <webots/PositionSensor.hpp>
#include <webots/Receiver.hpp>
#include <webots/Speaker.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace webots {

class Robot {
  public:
    enum Mode {
        MODE_SIMULATION = WB_MODE_SIMULATION,
        MODE_CROSS_COMPILATION = WB_MODE_CROSS_COMPILATION,
        MODE_REMOTE_CONTROL = WB_MODE_REMOTE_CONTROL
    };
    // One bit each but EVENT_QUIT; OR them (cast back to UserInputEvent) to wait for several.
    enum UserInputEvent {
        EVENT_QUIT = WB_EVENT_QUIT,
        EVENT_NO_EVENT = WB_EVENT_NO_EVENT,
        EVENT_MOUSE_CLICK = WB_EVENT_MOUSE_CLICK,
        EVENT_MOUSE_MOVE = WB_EVENT_MOUSE_MOVE,
        EVENT_KEYBOARD = WB_EVENT_KEYBOARD,
        EVENT_JOYSTICK_BUTTON = WB_EVENT_JOYSTICK_BUTTON,
        EVENT_JOYSTICK_AXIS = WB_EVENT_JOYSTICK_AXIS,
        EVENT_JOYSTICK_POV = WB_EVENT_JOYSTICK_POV
    };

    // The library connects a process to its robot once, so a second Robot ends the program
    // (status 1) rather than run on a robot already cleaned up or not its own.
    Robot() {
        if (made_) {
            std::fputs("Robot: only one Robot may be constructed in a controller\n", stderr);
            std::exit(EXIT_FAILURE);
        }
        made_ = true;
        wb_robot_init();
        current_ = this;
        Device::objectOfTag_ = &objectOfTag;
    }
    virtual ~Robot() {
        wb_robot_cleanup();
        Device::objectOfTag_ = nullptr;
        current_ = nullptr;
    }
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;

    virtual int step(int duration) { return wb_robot_step(duration); }
    int stepBegin(int duration) { return wb_robot_step_begin(duration); }
    int stepEnd() { return wb_robot_step_end(); }
    double getTime() const { return wb_robot_get_time(); }
    double getBasicTimeStep() const { return wb_robot_get_basic_time_step(); }
    std::string getName() const { return detail::text(wb_robot_get_name()); }
    std::string getModel() const { return detail::text(wb_robot_get_model()); }
    std::string getCustomData() const { return detail::text(wb_robot_get_custom_data()); }
    void setCustomData(const std::string& data) { wb_robot_set_custom_data(data.c_str()); }
    Mode getMode() const { return static_cast<Mode>(wb_robot_get_mode()); }
    void setMode(Mode mode, const std::string& arg) {
        wb_robot_set_mode(static_cast<WbRobotMode>(mode), arg.c_str());
    }
    bool getSynchronization() const { return wb_robot_get_synchronization(); }
    bool getSupervisor() const { return wb_robot_get_supervisor(); }
    std::string getProjectPath() const { return detail::text(wb_robot_get_project_path()); }
    std::string getWorldPath() const { return detail::text(wb_robot_get_world_path()); }
    void batterySensorEnable(int samplingPeriod) { wb_robot_battery_sensor_enable(samplingPeriod); }
    void batterySensorDisable() { wb_robot_battery_sensor_disable(); }
    int batterySensorGetSamplingPeriod() const {
        return wb_robot_battery_sensor_get_sampling_period();
    }
    double batterySensorGetValue() const { return wb_robot_battery_sensor_get_value(); }
    UserInputEvent waitForUserInputEvent(UserInputEvent eventType, int timeout) {
        return static_cast<UserInputEvent>(
            wb_robot_wait_for_user_input_event(static_cast<WbUserInputEvent>(eventType), timeout));
    }

    int getNumberOfDevices() const { return wb_robot_get_number_of_devices(); }
    // nullptr when index is out of range.
    Device* getDeviceByIndex(int index) { return deviceOf(wb_robot_get_device_by_index(index)); }
    // nullptr (and the library's message) when the robot has no device of that name.
    Device* getDevice(const std::string& name) {
        return deviceOf(wb_robot_get_device(name.c_str()));
    }
    // Each nullptr when the robot has no device of that name, or it is of another kind.
    Motor* getMotor(const std::string& name) { return typed<Motor>(name); }
    PositionSensor* getPositionSensor(const std::string& name) {
        return typed<PositionSensor>(name);
    }
    DistanceSensor* getDistanceSensor(const std::string& name) {
        return typed<DistanceSensor>(name);
    }
    LightSensor* getLightSensor(const std::string& name) { return typed<LightSensor>(name); }
    LED* getLED(const std::string& name) { return typed<LED>(name); }
    GPS* getGPS(const std::string& name) { return typed<GPS>(name); }
    Compass* getCompass(const std::string& name) { return typed<Compass>(name); }
    Accelerometer* getAccelerometer(const std::string& name) { return typed<Accelerometer>(name); }
    Gyro* getGyro(const std::string& name) { return typed<Gyro>(name); }
    Speaker* getSpeaker(const std::string& name) { return typed<Speaker>(name); }
    Camera* getCamera(const std::string& name) { return typed<Camera>(name); }
    Emitter* getEmitter(const std::string& name) { return typed<Emitter>(name); }
    Receiver* getReceiver(const std::string& name) { return typed<Receiver>(name); }
    Keyboard* getKeyboard() {
        if (!keyboard_) {
            keyboard_.reset(new Keyboard);
        }
        return keyboard_.get();
    }

  private:
    template <class T>
    T* typed(const std::string& name) {
        return dynamic_cast<T*>(getDevice(name));
    }

    // The object of the device of that tag, made on first asking; nullptr for no device.
    Device* deviceOf(WbDeviceTag tag) {
        if (tag == 0) {
            return nullptr;
        }
        auto found = devices_.find(tag);
        if (found == devices_.end()) {
            Device* made = make(tag);
            if (!made) {
                return nullptr;
            }
            found = devices_.emplace(tag, std::unique_ptr<Device>(made)).first;
        }
        return found->second.get();
    }

    // The class of a device follows its node type; a kind without a class of its own yet
    // is a plain Device, so getDevice and getDeviceByIndex still name it.
    static Device* make(WbDeviceTag tag) {
        switch (wb_device_get_node_type(tag)) {
            case WB_NODE_NO_NODE:
                return nullptr;
            case WB_NODE_ROTATIONAL_MOTOR:
            case WB_NODE_LINEAR_MOTOR:
                return new Motor(tag);
            case WB_NODE_POSITION_SENSOR:
                return new PositionSensor(tag);
            case WB_NODE_DISTANCE_SENSOR:
                return new DistanceSensor(tag);
            case WB_NODE_LIGHT_SENSOR:
                return new LightSensor(tag);
            case WB_NODE_LED:
                return new LED(tag);
            case WB_NODE_GPS:
                return new GPS(tag);
            case WB_NODE_COMPASS:
                return new Compass(tag);
            case WB_NODE_ACCELEROMETER:
                return new Accelerometer(tag);
            case WB_NODE_GYRO:
                return new Gyro(tag);
            case WB_NODE_SPEAKER:
                return new Speaker(tag);
            case WB_NODE_CAMERA:
                return new Camera(tag);
            case WB_NODE_EMITTER:
                return new Emitter(tag);
            case WB_NODE_RECEIVER:
                return new Receiver(tag);
            default:
                return new Device(tag);
        }
    }

    static Device* objectOfTag(WbDeviceTag tag) {
        return current_ ? current_->deviceOf(tag) : nullptr;
    }

    static inline bool made_ = false;
    static inline Robot* current_ = nullptr;

    std::map<WbDeviceTag, std::unique_ptr<Device>> devices_;
    std::unique_ptr<Keyboard> keyboard_;
};

}  // namespace webots

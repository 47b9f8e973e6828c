"""The robot a Python controller runs: its start and end, the step, its fields and devices."""

import atexit

from . import devices as _devices
from ._library import text_in as _in, text_out as _out
from ._library import (
    wb_robot_battery_sensor_disable, wb_robot_battery_sensor_enable,
    wb_robot_battery_sensor_get_sampling_period, wb_robot_battery_sensor_get_value,
    wb_robot_cleanup, wb_robot_get_basic_time_step, wb_robot_get_custom_data,
    wb_robot_get_device, wb_robot_get_device_by_index, wb_robot_get_mode, wb_robot_get_model,
    wb_robot_get_name, wb_robot_get_number_of_devices, wb_robot_get_project_path,
    wb_robot_get_supervisor, wb_robot_get_synchronization, wb_robot_get_time,
    wb_robot_get_world_path, wb_robot_init, wb_robot_set_custom_data, wb_robot_set_mode,
    wb_robot_step, wb_robot_step_begin, wb_robot_step_end, wb_robot_wait_for_user_input_event,
)

# The library ends a run once: wb_robot_cleanup is called by whichever comes first, the
# robot's deletion or the interpreter's exit.
_cleaned_up = False


def _cleanup():
    global _cleaned_up
    if not _cleaned_up:
        _cleaned_up = True
        wb_robot_cleanup()


def _milliseconds(duration):
    # A whole float is taken, as getBasicTimeStep() gives one.
    if isinstance(duration, float) and duration.is_integer():
        return int(duration)
    return duration


class Robot:
    """The controller's robot. Making it is wb_robot_init; wb_robot_cleanup follows when it
    is deleted or when the interpreter exits. One per program: the library connects a
    process to its robot once."""

    MODE_SIMULATION = 0
    MODE_CROSS_COMPILATION = 1
    MODE_REMOTE_CONTROL = 2

    EVENT_QUIT = -1
    EVENT_NO_EVENT = 0
    EVENT_MOUSE_CLICK = 1
    EVENT_MOUSE_MOVE = 2
    EVENT_KEYBOARD = 4
    EVENT_JOYSTICK_BUTTON = 8
    EVENT_JOYSTICK_AXIS = 16
    EVENT_JOYSTICK_POV = 32

    _made = False

    def __init__(self):
        if Robot._made:
            raise RuntimeError("only one Robot may be constructed in a controller")
        Robot._made = True
        wb_robot_init()
        atexit.register(_cleanup)
        self._keyboard = None
        self._basic_time_step = None
        self._owns_the_run = True

    # _cleanup is bound here, as the module's names may be gone when the interpreter
    # deletes a robot left at its exit.
    def __del__(self, _cleanup=_cleanup):
        if getattr(self, "_owns_the_run", False):
            _cleanup()

    def step(self, duration=None):
        """Runs duration ms (the basic time step if not given); -1 once the run ends."""
        # A plain int, the usual case, goes straight to the call.
        if duration.__class__ is not int:
            duration = self._duration(duration)
        return wb_robot_step(duration)

    def stepBegin(self, duration=None):
        return wb_robot_step_begin(self._duration(duration))

    def stepEnd(self):
        return wb_robot_step_end()

    def _duration(self, duration):
        if duration is not None:
            return _milliseconds(duration)
        # The world's step does not change during a run: asked for once.
        if self._basic_time_step is None:
            self._basic_time_step = int(wb_robot_get_basic_time_step())
        return self._basic_time_step

    def getTime(self):
        return wb_robot_get_time()

    def getBasicTimeStep(self):
        return wb_robot_get_basic_time_step()

    def getName(self):
        return _out(wb_robot_get_name())

    def getModel(self):
        return _out(wb_robot_get_model())

    def getCustomData(self):
        return _out(wb_robot_get_custom_data())

    def setCustomData(self, data):
        wb_robot_set_custom_data(_in(data, "data"))

    def getMode(self):
        return wb_robot_get_mode()

    def setMode(self, mode, arg=None):
        wb_robot_set_mode(mode, None if arg is None else _in(arg, "arg"))

    def getSynchronization(self):
        return wb_robot_get_synchronization()

    def getSupervisor(self):
        return wb_robot_get_supervisor()

    def getProjectPath(self):
        return _out(wb_robot_get_project_path())

    def getWorldPath(self):
        return _out(wb_robot_get_world_path())

    def batterySensorEnable(self, samplingPeriod):
        wb_robot_battery_sensor_enable(samplingPeriod)

    def batterySensorDisable(self):
        wb_robot_battery_sensor_disable()

    def batterySensorGetSamplingPeriod(self):
        return wb_robot_battery_sensor_get_sampling_period()

    def batterySensorGetValue(self):
        return wb_robot_battery_sensor_get_value()

    def waitForUserInputEvent(self, eventType, timeout):
        return wb_robot_wait_for_user_input_event(eventType, timeout)

    def getNumberOfDevices(self):
        return wb_robot_get_number_of_devices()

    def getDeviceByIndex(self, index):
        """The index-th device in declaration order; None when index is out of range."""
        return _devices._object_of(wb_robot_get_device_by_index(index))

    def getDevice(self, name):
        """The device of that name, of its kind's class; None (and the library's message)
        when the robot has none."""
        return _devices._object_of(wb_robot_get_device(_in(name, "name")))

    def _typed(self, name, kind):
        device = self.getDevice(name)
        return device if isinstance(device, kind) else None

    # Each None when the robot has no device of that name, or it is of another kind.
    def getMotor(self, name):
        return self._typed(name, _devices.Motor)

    def getPositionSensor(self, name):
        return self._typed(name, _devices.PositionSensor)

    def getDistanceSensor(self, name):
        return self._typed(name, _devices.DistanceSensor)

    def getLightSensor(self, name):
        return self._typed(name, _devices.LightSensor)

    def getLED(self, name):
        return self._typed(name, _devices.LED)

    def getGPS(self, name):
        return self._typed(name, _devices.GPS)

    def getCompass(self, name):
        return self._typed(name, _devices.Compass)

    def getAccelerometer(self, name):
        return self._typed(name, _devices.Accelerometer)

    def getGyro(self, name):
        return self._typed(name, _devices.Gyro)

    def getSpeaker(self, name):
        return self._typed(name, _devices.Speaker)

    def getCamera(self, name):
        return self._typed(name, _devices.Camera)

    def getEmitter(self, name):
        return self._typed(name, _devices.Emitter)

    def getReceiver(self, name):
        return self._typed(name, _devices.Receiver)

    def getKeyboard(self):
        if self._keyboard is None:
            self._keyboard = _devices.Keyboard()
        return self._keyboard

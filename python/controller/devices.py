"""The robot's devices, each a class over its header's calls, and the keyboard.

Every method makes the one C call of its name (getLookupTable two: the size, then the
table), so a Python controller's record lists the calls a C controller making the same
requests would. The objects are made by the Robot, one per device, and kept in
_objects, so every getter hands out the same object for the same device.
"""

import ctypes

from . import _library
from ._library import bytes_at as _bytes_at, numbers as _numbers, owned_text as _owned_text
from ._library import text_in as _in, text_out as _out
from ._library import (
    wb_camera_disable, wb_camera_enable, wb_camera_get_exposure, wb_camera_get_focal_distance,
    wb_camera_get_focal_length, wb_camera_get_fov, wb_camera_get_height, wb_camera_get_image,
    wb_camera_get_max_focal_distance, wb_camera_get_max_fov, wb_camera_get_min_focal_distance,
    wb_camera_get_min_fov, wb_camera_get_near, wb_camera_get_sampling_period,
    wb_camera_get_width, wb_camera_set_exposure, wb_camera_set_focal_distance, wb_camera_set_fov,
    wb_device_get_model, wb_device_get_name, wb_device_get_node_type,
    wb_distance_sensor_disable, wb_distance_sensor_enable, wb_distance_sensor_get_aperture,
    wb_distance_sensor_get_lookup_table, wb_distance_sensor_get_lookup_table_size,
    wb_distance_sensor_get_max_value, wb_distance_sensor_get_min_value,
    wb_distance_sensor_get_sampling_period, wb_distance_sensor_get_type,
    wb_distance_sensor_get_value, wb_gps_convert_to_degrees_minutes_seconds, wb_gps_disable,
    wb_gps_enable, wb_gps_get_coordinate_system, wb_gps_get_sampling_period, wb_gps_get_speed,
    wb_gps_get_speed_vector, wb_gps_get_values, wb_keyboard_disable, wb_keyboard_enable,
    wb_keyboard_get_key, wb_keyboard_get_sampling_period, wb_led_get, wb_led_set,
    wb_light_sensor_disable, wb_light_sensor_enable, wb_light_sensor_get_lookup_table,
    wb_light_sensor_get_lookup_table_size, wb_light_sensor_get_sampling_period,
    wb_light_sensor_get_value, wb_motor_disable_force_feedback,
    wb_motor_disable_torque_feedback, wb_motor_enable_force_feedback,
    wb_motor_enable_torque_feedback, wb_motor_get_acceleration, wb_motor_get_available_force,
    wb_motor_get_available_torque, wb_motor_get_brake, wb_motor_get_force_feedback,
    wb_motor_get_force_feedback_sampling_period, wb_motor_get_max_force,
    wb_motor_get_max_position, wb_motor_get_max_torque, wb_motor_get_max_velocity,
    wb_motor_get_min_position, wb_motor_get_position_sensor, wb_motor_get_target_position,
    wb_motor_get_torque_feedback, wb_motor_get_torque_feedback_sampling_period,
    wb_motor_get_type, wb_motor_get_velocity, wb_motor_set_acceleration,
    wb_motor_set_available_force, wb_motor_set_available_torque, wb_motor_set_control_pid,
    wb_motor_set_force, wb_motor_set_position, wb_motor_set_torque, wb_motor_set_velocity,
    wb_position_sensor_disable, wb_position_sensor_enable, wb_position_sensor_get_brake,
    wb_position_sensor_get_motor, wb_position_sensor_get_sampling_period,
    wb_position_sensor_get_type, wb_position_sensor_get_value, wb_speaker_get_engine,
    wb_speaker_get_language, wb_speaker_is_sound_playing, wb_speaker_is_speaking,
    wb_speaker_play_sound, wb_speaker_set_engine, wb_speaker_set_language, wb_speaker_speak,
    wb_speaker_stop,
)

# The node types of nodes.h in their order, WB_NODE_ less, counting up from NO_NODE = 0.
_NODE_NAMES = (
    "NO_NODE",
    "APPEARANCE", "BACKGROUND", "BILLBOARD", "BOX", "CAPSULE", "COLOR", "CONE", "COORDINATE",
    "CYLINDER", "DIRECTIONAL_LIGHT", "ELEVATION_GRID", "FOG", "GROUP", "IMAGE_TEXTURE",
    "INDEXED_FACE_SET", "INDEXED_LINE_SET", "MATERIAL", "MESH", "MUSCLE", "NORMAL",
    "PBR_APPEARANCE", "PLANE", "POINT_LIGHT", "POINT_SET", "SHAPE", "SPHERE", "SPOT_LIGHT",
    "TEXTURE_COORDINATE", "TEXTURE_TRANSFORM", "TRANSFORM", "VIEWPOINT",
    "ROBOT",
    "ACCELEROMETER", "BRAKE", "CAMERA", "COMPASS", "CONNECTOR", "DISPLAY", "DISTANCE_SENSOR",
    "EMITTER", "GPS", "GYRO", "INERTIAL_UNIT", "LED", "LIDAR", "LIGHT_SENSOR", "LINEAR_MOTOR",
    "PEN", "POSITION_SENSOR", "PROPELLER", "RADAR", "RANGE_FINDER", "RECEIVER",
    "ROTATIONAL_MOTOR", "SPEAKER", "TOUCH_SENSOR",
    "BALL_JOINT", "BALL_JOINT_PARAMETERS", "CHARGER", "CONTACT_PROPERTIES", "DAMPING", "FLUID",
    "FOCUS", "HINGE_JOINT", "HINGE_JOINT_PARAMETERS", "HINGE_2_JOINT", "IMMERSION_PROPERTIES",
    "JOINT_PARAMETERS", "LENS", "LENS_FLARE", "PHYSICS", "RECOGNITION", "SLIDER_JOINT", "SLOT",
    "SOLID", "SOLID_REFERENCE", "TRACK", "TRACK_WHEEL", "WORLD_INFO", "ZOOM",
)

Node = type(
    "Node",
    (),
    {
        "__doc__": "The kinds of node Device.getNodeType answers, as nodes.h names them.",
        **{name: value for value, name in enumerate(_NODE_NAMES)},
    },
)

# The object of each device the controller has asked for, by tag.
_objects = {}


def _object_of(tag):
    """The one object of the device of that tag, made on first asking; None for tag 0."""
    if tag == 0:
        return None
    made = _objects.get(tag)
    if made is None:
        kind = _CLASS_OF_NODE.get(wb_device_get_node_type(tag), Device)
        if kind is None:
            return None
        made = _objects[tag] = kind(tag)
    return made


def _tag_of(device):
    """The tag of a device given as an argument, 0 for None; for a declared tag parameter,
    as the device was given it (see _DeclaredTag)."""
    if device is None:
        return 0
    tag = device._tag
    return tag.tag if tag.__class__ is _DeclaredTag else tag


def _table(size_call, table_call, tag):
    # The size first, as a C controller asks.
    rows = size_call(tag)
    return _numbers(table_call(tag), 3 * rows)


class _DeclaredTag:
    """A tag given as something other than an int the library could have handed out: the
    calls of tags alone take their tags undeclared (see _library.bind), so this converts it
    at each call as a declared tag parameter would, with the same result or error."""

    __slots__ = ("tag",)

    def __init__(self, tag):
        self.tag = tag

    @property
    def _as_parameter_(self):
        return _library.tag.from_param(self.tag)


class Device:
    """What every device tells of itself. Devices come from Robot.getDevice and its kin."""

    def __init__(self, tag):
        self._tag = tag if tag.__class__ is int and 0 <= tag <= 0xFFFF else _DeclaredTag(tag)

    def getName(self):
        return _out(wb_device_get_name(self._tag))

    def getModel(self):
        return _out(wb_device_get_model(self._tag))

    def getNodeType(self):
        return wb_device_get_node_type(self._tag)


class Motor(Device):
    ROTATIONAL = 0
    LINEAR = 1

    def setPosition(self, position):
        wb_motor_set_position(self._tag, position)

    def setVelocity(self, velocity):
        wb_motor_set_velocity(self._tag, velocity)

    def setAcceleration(self, acceleration):
        wb_motor_set_acceleration(self._tag, acceleration)

    def setAvailableForce(self, force):
        wb_motor_set_available_force(self._tag, force)

    def setAvailableTorque(self, torque):
        wb_motor_set_available_torque(self._tag, torque)

    def setControlPID(self, p, i, d):
        wb_motor_set_control_pid(self._tag, p, i, d)

    def setForce(self, force):
        wb_motor_set_force(self._tag, force)

    def setTorque(self, torque):
        wb_motor_set_torque(self._tag, torque)

    def getTargetPosition(self):
        return wb_motor_get_target_position(self._tag)

    def getMinPosition(self):
        return wb_motor_get_min_position(self._tag)

    def getMaxPosition(self):
        return wb_motor_get_max_position(self._tag)

    def getVelocity(self):
        return wb_motor_get_velocity(self._tag)

    def getMaxVelocity(self):
        return wb_motor_get_max_velocity(self._tag)

    def getAcceleration(self):
        return wb_motor_get_acceleration(self._tag)

    def getAvailableForce(self):
        return wb_motor_get_available_force(self._tag)

    def getAvailableTorque(self):
        return wb_motor_get_available_torque(self._tag)

    def getMaxForce(self):
        return wb_motor_get_max_force(self._tag)

    def getMaxTorque(self):
        return wb_motor_get_max_torque(self._tag)

    def enableForceFeedback(self, samplingPeriod):
        wb_motor_enable_force_feedback(self._tag, samplingPeriod)

    def disableForceFeedback(self):
        wb_motor_disable_force_feedback(self._tag)

    def getForceFeedbackSamplingPeriod(self):
        return wb_motor_get_force_feedback_sampling_period(self._tag)

    def getForceFeedback(self):
        return wb_motor_get_force_feedback(self._tag)

    def enableTorqueFeedback(self, samplingPeriod):
        wb_motor_enable_torque_feedback(self._tag, samplingPeriod)

    def disableTorqueFeedback(self):
        wb_motor_disable_torque_feedback(self._tag)

    def getTorqueFeedbackSamplingPeriod(self):
        return wb_motor_get_torque_feedback_sampling_period(self._tag)

    def getTorqueFeedback(self):
        return wb_motor_get_torque_feedback(self._tag)

    def getType(self):
        return wb_motor_get_type(self._tag)

    def getPositionSensor(self):
        """The encoder on the same joint, the robot's own object for it; None if none."""
        return _object_of(wb_motor_get_position_sensor(self._tag))

    def getBrake(self):
        """The brake on the same joint; None, as the e-puck has none."""
        return _object_of(wb_motor_get_brake(self._tag))


class PositionSensor(Device):
    ROTATIONAL = 0
    LINEAR = 1

    def enable(self, samplingPeriod):
        wb_position_sensor_enable(self._tag, samplingPeriod)

    def disable(self):
        wb_position_sensor_disable(self._tag)

    def getSamplingPeriod(self):
        return wb_position_sensor_get_sampling_period(self._tag)

    def getValue(self):
        return wb_position_sensor_get_value(self._tag)

    def getType(self):
        return wb_position_sensor_get_type(self._tag)

    def getMotor(self):
        """The motor on the same joint, the robot's own object for it; None if none."""
        return _object_of(wb_position_sensor_get_motor(self._tag))

    def getBrake(self):
        """The brake on the same joint; None, as the e-puck has none."""
        return _object_of(wb_position_sensor_get_brake(self._tag))


class DistanceSensor(Device):
    GENERIC = 0
    INFRA_RED = 1
    SONAR = 2
    LASER = 3

    def enable(self, samplingPeriod):
        wb_distance_sensor_enable(self._tag, samplingPeriod)

    def disable(self):
        wb_distance_sensor_disable(self._tag)

    def getSamplingPeriod(self):
        return wb_distance_sensor_get_sampling_period(self._tag)

    def getValue(self):
        return wb_distance_sensor_get_value(self._tag)

    def getMaxValue(self):
        return wb_distance_sensor_get_max_value(self._tag)

    def getMinValue(self):
        return wb_distance_sensor_get_min_value(self._tag)

    def getAperture(self):
        return wb_distance_sensor_get_aperture(self._tag)

    def getLookupTable(self):
        """The table's rows of distance, value and noise, one after the other in one list."""
        return _table(
            wb_distance_sensor_get_lookup_table_size,
            wb_distance_sensor_get_lookup_table,
            self._tag,
        )

    def getType(self):
        return wb_distance_sensor_get_type(self._tag)


class LightSensor(Device):
    def enable(self, samplingPeriod):
        wb_light_sensor_enable(self._tag, samplingPeriod)

    def disable(self):
        wb_light_sensor_disable(self._tag)

    def getSamplingPeriod(self):
        return wb_light_sensor_get_sampling_period(self._tag)

    def getValue(self):
        return wb_light_sensor_get_value(self._tag)

    def getLookupTable(self):
        """The table's rows of irradiance, value and noise, one after the other in one list."""
        return _table(
            wb_light_sensor_get_lookup_table_size,
            wb_light_sensor_get_lookup_table,
            self._tag,
        )


# wb_led_set with its parameters undeclared, for a plain int value: ctypes passes it as
# the declared call would, as a C int, only without the conversion's cost.
_led_set_int = _library.bind("wb_led_set", None, None)


class LED(Device):
    def set(self, value):
        if value.__class__ is int:
            try:
                return _led_set_int(self._tag, value)
            except ctypes.ArgumentError:
                pass  # beyond 64 bits: refused before the call, converted as declared below
        wb_led_set(self._tag, value)

    def get(self):
        return wb_led_get(self._tag)


class GPS(Device):
    LOCAL = 0
    WGS84 = 1

    def enable(self, samplingPeriod):
        wb_gps_enable(self._tag, samplingPeriod)

    def disable(self):
        wb_gps_disable(self._tag)

    def getSamplingPeriod(self):
        return wb_gps_get_sampling_period(self._tag)

    def getValues(self):
        return _numbers(wb_gps_get_values(self._tag), 3)

    def getSpeed(self):
        return wb_gps_get_speed(self._tag)

    def getSpeedVector(self):
        return _numbers(wb_gps_get_speed_vector(self._tag), 3)

    def getCoordinateSystem(self):
        return wb_gps_get_coordinate_system(self._tag)

    @staticmethod
    def convertToDegreesMinutesSeconds(decimalDegrees):
        """D°M′S″ with the seconds to two decimals."""
        text = wb_gps_convert_to_degrees_minutes_seconds(decimalDegrees)
        return _owned_text(text) if text else ""


class _ThreeAxes(Device):
    """A sensor of three values with a lookup table: its calls are those of _PREFIX."""

    _PREFIX = None

    def __init_subclass__(cls):
        super().__init_subclass__()
        for call in (
            "enable",
            "disable",
            "get_sampling_period",
            "get_values",
            "get_lookup_table_size",
            "get_lookup_table",
        ):
            setattr(cls, "_" + call, staticmethod(getattr(_library, f"wb_{cls._PREFIX}_{call}")))

    def enable(self, samplingPeriod):
        self._enable(self._tag, samplingPeriod)

    def disable(self):
        self._disable(self._tag)

    def getSamplingPeriod(self):
        return self._get_sampling_period(self._tag)

    def getValues(self):
        return _numbers(self._get_values(self._tag), 3)

    def getLookupTable(self):
        """The table's rows of input, output and noise, one after the other in one list."""
        return _table(self._get_lookup_table_size, self._get_lookup_table, self._tag)


class Compass(_ThreeAxes):
    _PREFIX = "compass"


class Accelerometer(_ThreeAxes):
    _PREFIX = "accelerometer"


class Gyro(_ThreeAxes):
    _PREFIX = "gyro"


def _sound(sound):
    # None or "" asks for every sound, the C API's NULL.
    return _in(sound, "sound") if sound else None


class Speaker(Device):
    @staticmethod
    def playSound(left, right, sound, volume, pitch, balance, loop):
        """Plays the sound file on left and right (either may be None); again updates it."""
        wb_speaker_play_sound(
            _tag_of(left), _tag_of(right), _in(sound, "sound"), volume, pitch, balance, bool(loop)
        )

    def stop(self, sound=None):
        """Stops the sound; None or "" stops every sound."""
        wb_speaker_stop(self._tag, _sound(sound))

    def isSoundPlaying(self, sound=None):
        """Whether the sound plays; None or "" asks for any sound or speech."""
        return wb_speaker_is_sound_playing(self._tag, _sound(sound))

    def setEngine(self, engine):
        return wb_speaker_set_engine(self._tag, _in(engine, "engine"))

    def setLanguage(self, language):
        return wb_speaker_set_language(self._tag, _in(language, "language"))

    def getEngine(self):
        return _out(wb_speaker_get_engine(self._tag))

    def getLanguage(self):
        return _out(wb_speaker_get_language(self._tag))

    def isSpeaking(self):
        return wb_speaker_is_speaking(self._tag)

    def speak(self, text, volume):
        wb_speaker_speak(self._tag, _in(text), volume)


class Keyboard:
    """The simulator window's keyboard; Robot.getKeyboard() hands out its one object."""

    END = 0xE000
    HOME = 0xE001
    LEFT = 0xE002
    UP = 0xE003
    RIGHT = 0xE004
    DOWN = 0xE005
    PAGEUP = 0xE006
    PAGEDOWN = 0xE007
    NUMPAD_HOME = 0xE008
    NUMPAD_LEFT = 0xE009
    NUMPAD_UP = 0xE00A
    NUMPAD_RIGHT = 0xE00B
    NUMPAD_DOWN = 0xE00C
    NUMPAD_END = 0xE00D
    KEY = 0xFFFF
    SHIFT = 0x10000
    CONTROL = 0x20000
    ALT = 0x40000

    def enable(self, samplingPeriod):
        wb_keyboard_enable(samplingPeriod)

    def disable(self):
        wb_keyboard_disable()

    def getSamplingPeriod(self):
        return wb_keyboard_get_sampling_period()

    def getKey(self):
        """The next key held (its code OR-ed with the modifiers), or -1 when there is no more."""
        return wb_keyboard_get_key()


class Camera(Device):
    """The colour camera. An image is bytes of width x height pixels, each blue, green, red
    and alpha, row by row from the top left, as the C API hands it out."""

    def __init__(self, tag):
        super().__init__(tag)
        self._size = None

    def enable(self, samplingPeriod):
        wb_camera_enable(self._tag, samplingPeriod)

    def disable(self):
        wb_camera_disable(self._tag)

    def getSamplingPeriod(self):
        return wb_camera_get_sampling_period(self._tag)

    def _bytes(self):
        """The latest frame as bytes, None before the first; the first call also asks the
        image's width and height, which the frame's length needs."""
        if self._size is None:
            self._size = (wb_camera_get_width(self._tag), wb_camera_get_height(self._tag))
        address = wb_camera_get_image(self._tag)
        if not address:
            return None
        width, height = self._size
        return _bytes_at(address, 4 * width * height)

    def getImage(self):
        return self._bytes()

    def getImageArray(self):
        """The latest frame as image[x][y] = [red, green, blue]; None before the first."""
        image = self._bytes()
        if image is None:
            return None
        width, height = self._size
        return [
            [[image[4 * (y * width + x) + 2], image[4 * (y * width + x) + 1],
              image[4 * (y * width + x)]] for y in range(height)]
            for x in range(width)
        ]

    def getWidth(self):
        return wb_camera_get_width(self._tag)

    def getHeight(self):
        return wb_camera_get_height(self._tag)

    def getFov(self):
        return wb_camera_get_fov(self._tag)

    def getMinFov(self):
        return wb_camera_get_min_fov(self._tag)

    def getMaxFov(self):
        return wb_camera_get_max_fov(self._tag)

    def setFov(self, fov):
        wb_camera_set_fov(self._tag, fov)

    def getNear(self):
        return wb_camera_get_near(self._tag)

    def getExposure(self):
        return wb_camera_get_exposure(self._tag)

    def setExposure(self, exposure):
        wb_camera_set_exposure(self._tag, exposure)

    def getFocalLength(self):
        return wb_camera_get_focal_length(self._tag)

    def getFocalDistance(self):
        return wb_camera_get_focal_distance(self._tag)

    def getMinFocalDistance(self):
        return wb_camera_get_min_focal_distance(self._tag)

    def getMaxFocalDistance(self):
        return wb_camera_get_max_focal_distance(self._tag)

    def setFocalDistance(self, focalDistance):
        wb_camera_set_focal_distance(self._tag, focalDistance)

    # One channel (0-255) of pixel (x, y) of an image of that width; gray the mean of three.
    @staticmethod
    def imageGetRed(image, width, x, y):
        return image[4 * (y * width + x) + 2]

    @staticmethod
    def imageGetGreen(image, width, x, y):
        return image[4 * (y * width + x) + 1]

    @staticmethod
    def imageGetBlue(image, width, x, y):
        return image[4 * (y * width + x)]

    @staticmethod
    def imageGetGray(image, width, x, y):
        at = 4 * (y * width + x)
        return (image[at] + image[at + 1] + image[at + 2]) // 3

    imageGetGrey = imageGetGray


class Emitter(Device):
    CHANNEL_BROADCAST = -1

    def send(self, data):
        """Queues bytes (a str as UTF-8) for the next step: 1, or 0 when they do not fit."""
        packet = data.encode() if isinstance(data, str) else bytes(data)
        return _library.wb_emitter_send(self._tag, packet, len(packet))

    def setChannel(self, channel):
        _library.wb_emitter_set_channel(self._tag, channel)

    def getChannel(self):
        return _library.wb_emitter_get_channel(self._tag)

    def setRange(self, range):
        _library.wb_emitter_set_range(self._tag, range)

    def getRange(self):
        return _library.wb_emitter_get_range(self._tag)

    def getBufferSize(self):
        return _library.wb_emitter_get_buffer_size(self._tag)


class Receiver(Device):
    CHANNEL_BROADCAST = -1

    def enable(self, samplingPeriod):
        _library.wb_receiver_enable(self._tag, samplingPeriod)

    def disable(self):
        _library.wb_receiver_disable(self._tag)

    def getSamplingPeriod(self):
        return _library.wb_receiver_get_sampling_period(self._tag)

    def getQueueLength(self):
        return _library.wb_receiver_get_queue_length(self._tag)

    def nextPacket(self):
        _library.wb_receiver_next_packet(self._tag)

    def getBytes(self):
        """The head packet's bytes; b"" on an empty queue."""
        address = _library.wb_receiver_get_data(self._tag)
        if not address:
            return b""
        return ctypes.string_at(address, _library.wb_receiver_get_data_size(self._tag))

    def getString(self):
        return self.getBytes().split(b"\0", 1)[0].decode()

    def getDataSize(self):
        return _library.wb_receiver_get_data_size(self._tag)

    def getSignalStrength(self):
        return _library.wb_receiver_get_signal_strength(self._tag)

    def getEmitterDirection(self):
        return _numbers(_library.wb_receiver_get_emitter_direction(self._tag), 3)

    def setChannel(self, channel):
        _library.wb_receiver_set_channel(self._tag, channel)

    def getChannel(self):
        return _library.wb_receiver_get_channel(self._tag)


# The class of a device follows its node type; a kind without a class of its own is a
# plain Device, so getDevice and getDeviceByIndex still name it. NO_NODE (no such tag)
# is no device.
_CLASS_OF_NODE = {
    Node.NO_NODE: None,
    Node.ROTATIONAL_MOTOR: Motor,
    Node.LINEAR_MOTOR: Motor,
    Node.POSITION_SENSOR: PositionSensor,
    Node.DISTANCE_SENSOR: DistanceSensor,
    Node.LIGHT_SENSOR: LightSensor,
    Node.LED: LED,
    Node.GPS: GPS,
    Node.COMPASS: Compass,
    Node.ACCELEROMETER: Accelerometer,
    Node.GYRO: Gyro,
    Node.SPEAKER: Speaker,
    Node.CAMERA: Camera,
    Node.EMITTER: Emitter,
    Node.RECEIVER: Receiver,
}

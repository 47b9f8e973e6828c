"""libController.so, found, loaded and its calls declared for ctypes.

Where the library lies: the package is installed as DIR/share/pucksim/python/controller/
and the library as DIR/lib/libController.so, and the build tree is laid out the same way
(build/share/pucksim/python/controller links to the sources, build/lib holds the
library), so the library is four folders above this file, in lib/. The package's path is
taken as Python found it, without resolving links, for the build tree's link to lead back
to the build tree rather than to the sources. PUCKSIM_CONTROLLER_LIBRARY, when set, names
another library.

The library reads its settings and the world as it is loaded, and takes the robot whose
controller field is the program's name: under an interpreter that is "python3", so the
script's own name is given to it first, in PUCKSIM_CONTROLLER. A refused setting or
world ends the process there, with the library's message and status 2.
"""

import ctypes
import os
import sys

_tag = ctypes.c_ushort
_int = ctypes.c_int
_double = ctypes.c_double
_text = ctypes.c_char_p
_bool = ctypes.c_bool
_doubles = ctypes.POINTER(ctypes.c_double)
# The degrees text is the caller's to free, so its address is kept, not copied as bytes.
_owned_text = ctypes.c_void_p

# Every call of the C API: its result and its parameters.
_CALLS = {
    # robot.h
    "wb_robot_init": (_int, ()),
    "wb_robot_step": (_int, (_int,)),
    "wb_robot_step_begin": (_int, (_int,)),
    "wb_robot_step_end": (_int, ()),
    "wb_robot_cleanup": (None, ()),
    "wb_robot_get_time": (_double, ()),
    "wb_robot_get_basic_time_step": (_double, ()),
    "wb_robot_get_name": (_text, ()),
    "wb_robot_get_model": (_text, ()),
    "wb_robot_get_custom_data": (_text, ()),
    "wb_robot_set_custom_data": (None, (_text,)),
    "wb_robot_get_mode": (_int, ()),
    "wb_robot_set_mode": (None, (_int, _text)),
    "wb_robot_get_number_of_devices": (_int, ()),
    "wb_robot_get_device_by_index": (_tag, (_int,)),
    "wb_robot_get_device": (_tag, (_text,)),
    "wb_robot_get_synchronization": (_bool, ()),
    "wb_robot_get_supervisor": (_bool, ()),
    "wb_robot_get_project_path": (_text, ()),
    "wb_robot_get_world_path": (_text, ()),
    "wb_robot_battery_sensor_enable": (None, (_int,)),
    "wb_robot_battery_sensor_disable": (None, ()),
    "wb_robot_battery_sensor_get_sampling_period": (_int, ()),
    "wb_robot_battery_sensor_get_value": (_double, ()),
    "wb_robot_wait_for_user_input_event": (_int, (_int, _int)),
    # device.h
    "wb_device_get_name": (_text, (_tag,)),
    "wb_device_get_model": (_text, (_tag,)),
    "wb_device_get_node_type": (_int, (_tag,)),
    # motor.h
    "wb_motor_set_position": (None, (_tag, _double)),
    "wb_motor_set_velocity": (None, (_tag, _double)),
    "wb_motor_set_acceleration": (None, (_tag, _double)),
    "wb_motor_set_available_force": (None, (_tag, _double)),
    "wb_motor_set_available_torque": (None, (_tag, _double)),
    "wb_motor_set_control_pid": (None, (_tag, _double, _double, _double)),
    "wb_motor_set_force": (None, (_tag, _double)),
    "wb_motor_set_torque": (None, (_tag, _double)),
    "wb_motor_get_target_position": (_double, (_tag,)),
    "wb_motor_get_min_position": (_double, (_tag,)),
    "wb_motor_get_max_position": (_double, (_tag,)),
    "wb_motor_get_velocity": (_double, (_tag,)),
    "wb_motor_get_max_velocity": (_double, (_tag,)),
    "wb_motor_get_acceleration": (_double, (_tag,)),
    "wb_motor_get_available_force": (_double, (_tag,)),
    "wb_motor_get_available_torque": (_double, (_tag,)),
    "wb_motor_get_max_force": (_double, (_tag,)),
    "wb_motor_get_max_torque": (_double, (_tag,)),
    "wb_motor_enable_force_feedback": (None, (_tag, _int)),
    "wb_motor_disable_force_feedback": (None, (_tag,)),
    "wb_motor_get_force_feedback_sampling_period": (_int, (_tag,)),
    "wb_motor_get_force_feedback": (_double, (_tag,)),
    "wb_motor_enable_torque_feedback": (None, (_tag, _int)),
    "wb_motor_disable_torque_feedback": (None, (_tag,)),
    "wb_motor_get_torque_feedback_sampling_period": (_int, (_tag,)),
    "wb_motor_get_torque_feedback": (_double, (_tag,)),
    "wb_motor_get_type": (_int, (_tag,)),
    "wb_motor_get_position_sensor": (_tag, (_tag,)),
    "wb_motor_get_brake": (_tag, (_tag,)),
    # position_sensor.h
    "wb_position_sensor_enable": (None, (_tag, _int)),
    "wb_position_sensor_disable": (None, (_tag,)),
    "wb_position_sensor_get_sampling_period": (_int, (_tag,)),
    "wb_position_sensor_get_value": (_double, (_tag,)),
    "wb_position_sensor_get_type": (_int, (_tag,)),
    "wb_position_sensor_get_motor": (_tag, (_tag,)),
    "wb_position_sensor_get_brake": (_tag, (_tag,)),
    # distance_sensor.h
    "wb_distance_sensor_enable": (None, (_tag, _int)),
    "wb_distance_sensor_disable": (None, (_tag,)),
    "wb_distance_sensor_get_sampling_period": (_int, (_tag,)),
    "wb_distance_sensor_get_value": (_double, (_tag,)),
    "wb_distance_sensor_get_max_value": (_double, (_tag,)),
    "wb_distance_sensor_get_min_value": (_double, (_tag,)),
    "wb_distance_sensor_get_aperture": (_double, (_tag,)),
    "wb_distance_sensor_get_lookup_table_size": (_int, (_tag,)),
    "wb_distance_sensor_get_lookup_table": (_doubles, (_tag,)),
    "wb_distance_sensor_get_type": (_int, (_tag,)),
    # light_sensor.h
    "wb_light_sensor_enable": (None, (_tag, _int)),
    "wb_light_sensor_disable": (None, (_tag,)),
    "wb_light_sensor_get_sampling_period": (_int, (_tag,)),
    "wb_light_sensor_get_value": (_double, (_tag,)),
    "wb_light_sensor_get_lookup_table_size": (_int, (_tag,)),
    "wb_light_sensor_get_lookup_table": (_doubles, (_tag,)),
    # led.h
    "wb_led_set": (None, (_tag, _int)),
    "wb_led_get": (_int, (_tag,)),
    # gps.h
    "wb_gps_enable": (None, (_tag, _int)),
    "wb_gps_disable": (None, (_tag,)),
    "wb_gps_get_sampling_period": (_int, (_tag,)),
    "wb_gps_get_values": (_doubles, (_tag,)),
    "wb_gps_get_speed": (_double, (_tag,)),
    "wb_gps_get_speed_vector": (_doubles, (_tag,)),
    "wb_gps_get_coordinate_system": (_int, (_tag,)),
    "wb_gps_convert_to_degrees_minutes_seconds": (_owned_text, (_double,)),
    # compass.h
    "wb_compass_enable": (None, (_tag, _int)),
    "wb_compass_disable": (None, (_tag,)),
    "wb_compass_get_sampling_period": (_int, (_tag,)),
    "wb_compass_get_values": (_doubles, (_tag,)),
    "wb_compass_get_lookup_table_size": (_int, (_tag,)),
    "wb_compass_get_lookup_table": (_doubles, (_tag,)),
    # accelerometer.h
    "wb_accelerometer_enable": (None, (_tag, _int)),
    "wb_accelerometer_disable": (None, (_tag,)),
    "wb_accelerometer_get_sampling_period": (_int, (_tag,)),
    "wb_accelerometer_get_values": (_doubles, (_tag,)),
    "wb_accelerometer_get_lookup_table_size": (_int, (_tag,)),
    "wb_accelerometer_get_lookup_table": (_doubles, (_tag,)),
    # gyro.h
    "wb_gyro_enable": (None, (_tag, _int)),
    "wb_gyro_disable": (None, (_tag,)),
    "wb_gyro_get_sampling_period": (_int, (_tag,)),
    "wb_gyro_get_values": (_doubles, (_tag,)),
    "wb_gyro_get_lookup_table_size": (_int, (_tag,)),
    "wb_gyro_get_lookup_table": (_doubles, (_tag,)),
    # speaker.h
    "wb_speaker_play_sound": (None, (_tag, _tag, _text, _double, _double, _double, _bool)),
    "wb_speaker_stop": (None, (_tag, _text)),
    "wb_speaker_is_sound_playing": (_bool, (_tag, _text)),
    "wb_speaker_set_engine": (_bool, (_tag, _text)),
    "wb_speaker_set_language": (_bool, (_tag, _text)),
    "wb_speaker_get_engine": (_text, (_tag,)),
    "wb_speaker_get_language": (_text, (_tag,)),
    "wb_speaker_is_speaking": (_bool, (_tag,)),
    "wb_speaker_speak": (None, (_tag, _text, _double)),
    # keyboard.h
    "wb_keyboard_enable": (None, (_int,)),
    "wb_keyboard_disable": (None, ()),
    "wb_keyboard_get_sampling_period": (_int, ()),
    "wb_keyboard_get_key": (_int, ()),
}


def _script_name():
    """The running script's name without .py, or None when no script runs (-c, a prompt)."""
    argv = getattr(sys, "argv", None)
    if not argv or argv[0] in ("", "-c", "-"):
        return None
    name = os.path.basename(argv[0])
    return name[:-3] if name.endswith(".py") else name


def library_path():
    """The libController.so the package loads."""
    given = os.environ.get("PUCKSIM_CONTROLLER_LIBRARY")
    if given:
        return given
    prefix = os.path.dirname(os.path.abspath(__file__))
    for _ in range(4):  # controller, python, pucksim, share
        prefix = os.path.dirname(prefix)
    return os.path.join(prefix, "lib", "libController.so")


class _Calls:
    """The library's calls, each with its declared result and parameters; a name outside
    the table is an AttributeError rather than a call made with guessed types."""

    def __init__(self, library):
        for name, (result, parameters) in _CALLS.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = parameters
            setattr(self, name, function)


def _load():
    script = _script_name()
    if script:
        os.environ.setdefault("PUCKSIM_CONTROLLER", script)
    path = library_path()
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(
            f"controller: cannot load the controller library {path} ({error}); "
            "PUCKSIM_CONTROLLER_LIBRARY may name another"
        ) from error
    return _Calls(library)


calls = _load()

_libc = ctypes.CDLL(None)
free = _libc.free
free.restype = None
free.argtypes = (ctypes.c_void_p,)


def text_in(value, name="text"):
    """A str (or bytes) argument as the C API takes it, UTF-8."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, bytes):
        return value
    raise TypeError(f"{name} must be a str, not {type(value).__name__}")


def text_out(value):
    """The library's text as a str; "" where it answers NULL. Bytes that are not UTF-8
    come back as surrogates, so the text can be handed back to the library unchanged."""
    return "" if value is None else value.decode("utf-8", "surrogateescape")


def numbers(pointer, count):
    """count doubles from the library as a list; [] for NULL."""
    return pointer[:count] if pointer else []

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

tag = ctypes.c_ushort
# Each type of the table below as ctypes has it. The degrees text is the caller's to free,
# so its address is kept, not copied as bytes.
_TYPES = {
    "void": None,
    "tag": tag,
    "int": ctypes.c_int,
    "double": ctypes.c_double,
    "text": ctypes.c_char_p,
    "bool": ctypes.c_bool,
    "doubles": ctypes.POINTER(ctypes.c_double),
    "owned_text": ctypes.c_void_p,
    "image": ctypes.c_void_p,
    "bytes": ctypes.c_void_p,
}

# Every call of the C API, as the headers declare it. A text read once is cheaper to load
# than a literal of as many tuples, which Python would compile at each start.
_CALLS = """
robot.h:
int wb_robot_init()
int wb_robot_step(int)
int wb_robot_step_begin(int)
int wb_robot_step_end()
void wb_robot_cleanup()
double wb_robot_get_time()
double wb_robot_get_basic_time_step()
text wb_robot_get_name()
text wb_robot_get_model()
text wb_robot_get_custom_data()
void wb_robot_set_custom_data(text)
int wb_robot_get_mode()
void wb_robot_set_mode(int, text)
int wb_robot_get_number_of_devices()
tag wb_robot_get_device_by_index(int)
tag wb_robot_get_device(text)
bool wb_robot_get_synchronization()
bool wb_robot_get_supervisor()
text wb_robot_get_project_path()
text wb_robot_get_world_path()
void wb_robot_battery_sensor_enable(int)
void wb_robot_battery_sensor_disable()
int wb_robot_battery_sensor_get_sampling_period()
double wb_robot_battery_sensor_get_value()
int wb_robot_wait_for_user_input_event(int, int)

device.h:
text wb_device_get_name(tag)
text wb_device_get_model(tag)
int wb_device_get_node_type(tag)

motor.h:
void wb_motor_set_position(tag, double)
void wb_motor_set_velocity(tag, double)
void wb_motor_set_acceleration(tag, double)
void wb_motor_set_available_force(tag, double)
void wb_motor_set_available_torque(tag, double)
void wb_motor_set_control_pid(tag, double, double, double)
void wb_motor_set_force(tag, double)
void wb_motor_set_torque(tag, double)
double wb_motor_get_target_position(tag)
double wb_motor_get_min_position(tag)
double wb_motor_get_max_position(tag)
double wb_motor_get_velocity(tag)
double wb_motor_get_max_velocity(tag)
double wb_motor_get_acceleration(tag)
double wb_motor_get_available_force(tag)
double wb_motor_get_available_torque(tag)
double wb_motor_get_max_force(tag)
double wb_motor_get_max_torque(tag)
void wb_motor_enable_force_feedback(tag, int)
void wb_motor_disable_force_feedback(tag)
int wb_motor_get_force_feedback_sampling_period(tag)
double wb_motor_get_force_feedback(tag)
void wb_motor_enable_torque_feedback(tag, int)
void wb_motor_disable_torque_feedback(tag)
int wb_motor_get_torque_feedback_sampling_period(tag)
double wb_motor_get_torque_feedback(tag)
int wb_motor_get_type(tag)
tag wb_motor_get_position_sensor(tag)
tag wb_motor_get_brake(tag)

position_sensor.h:
void wb_position_sensor_enable(tag, int)
void wb_position_sensor_disable(tag)
int wb_position_sensor_get_sampling_period(tag)
double wb_position_sensor_get_value(tag)
int wb_position_sensor_get_type(tag)
tag wb_position_sensor_get_motor(tag)
tag wb_position_sensor_get_brake(tag)

distance_sensor.h:
void wb_distance_sensor_enable(tag, int)
void wb_distance_sensor_disable(tag)
int wb_distance_sensor_get_sampling_period(tag)
double wb_distance_sensor_get_value(tag)
double wb_distance_sensor_get_max_value(tag)
double wb_distance_sensor_get_min_value(tag)
double wb_distance_sensor_get_aperture(tag)
int wb_distance_sensor_get_lookup_table_size(tag)
doubles wb_distance_sensor_get_lookup_table(tag)
int wb_distance_sensor_get_type(tag)

light_sensor.h:
void wb_light_sensor_enable(tag, int)
void wb_light_sensor_disable(tag)
int wb_light_sensor_get_sampling_period(tag)
double wb_light_sensor_get_value(tag)
int wb_light_sensor_get_lookup_table_size(tag)
doubles wb_light_sensor_get_lookup_table(tag)

led.h:
void wb_led_set(tag, int)
int wb_led_get(tag)

gps.h:
void wb_gps_enable(tag, int)
void wb_gps_disable(tag)
int wb_gps_get_sampling_period(tag)
doubles wb_gps_get_values(tag)
double wb_gps_get_speed(tag)
doubles wb_gps_get_speed_vector(tag)
int wb_gps_get_coordinate_system(tag)
owned_text wb_gps_convert_to_degrees_minutes_seconds(double)

compass.h:
void wb_compass_enable(tag, int)
void wb_compass_disable(tag)
int wb_compass_get_sampling_period(tag)
doubles wb_compass_get_values(tag)
int wb_compass_get_lookup_table_size(tag)
doubles wb_compass_get_lookup_table(tag)

accelerometer.h:
void wb_accelerometer_enable(tag, int)
void wb_accelerometer_disable(tag)
int wb_accelerometer_get_sampling_period(tag)
doubles wb_accelerometer_get_values(tag)
int wb_accelerometer_get_lookup_table_size(tag)
doubles wb_accelerometer_get_lookup_table(tag)

gyro.h:
void wb_gyro_enable(tag, int)
void wb_gyro_disable(tag)
int wb_gyro_get_sampling_period(tag)
doubles wb_gyro_get_values(tag)
int wb_gyro_get_lookup_table_size(tag)
doubles wb_gyro_get_lookup_table(tag)

speaker.h:
void wb_speaker_play_sound(tag, tag, text, double, double, double, bool)
void wb_speaker_stop(tag, text)
bool wb_speaker_is_sound_playing(tag, text)
bool wb_speaker_set_engine(tag, text)
bool wb_speaker_set_language(tag, text)
text wb_speaker_get_engine(tag)
text wb_speaker_get_language(tag)
bool wb_speaker_is_speaking(tag)
void wb_speaker_speak(tag, text, double)

camera.h:
void wb_camera_enable(tag, int)
void wb_camera_disable(tag)
int wb_camera_get_sampling_period(tag)
image wb_camera_get_image(tag)
int wb_camera_get_width(tag)
int wb_camera_get_height(tag)
double wb_camera_get_fov(tag)
double wb_camera_get_min_fov(tag)
double wb_camera_get_max_fov(tag)
void wb_camera_set_fov(tag, double)
double wb_camera_get_near(tag)
double wb_camera_get_exposure(tag)
void wb_camera_set_exposure(tag, double)
double wb_camera_get_focal_length(tag)
double wb_camera_get_focal_distance(tag)
double wb_camera_get_min_focal_distance(tag)
double wb_camera_get_max_focal_distance(tag)
void wb_camera_set_focal_distance(tag, double)

emitter.h:
int wb_emitter_send(tag, bytes, int)
void wb_emitter_set_channel(tag, int)
int wb_emitter_get_channel(tag)
void wb_emitter_set_range(tag, double)
double wb_emitter_get_range(tag)
int wb_emitter_get_buffer_size(tag)

receiver.h:
void wb_receiver_enable(tag, int)
void wb_receiver_disable(tag)
int wb_receiver_get_sampling_period(tag)
int wb_receiver_get_queue_length(tag)
void wb_receiver_next_packet(tag)
bytes wb_receiver_get_data(tag)
int wb_receiver_get_data_size(tag)
double wb_receiver_get_signal_strength(tag)
doubles wb_receiver_get_emitter_direction(tag)
void wb_receiver_set_channel(tag, int)
int wb_receiver_get_channel(tag)

keyboard.h:
void wb_keyboard_enable(int)
void wb_keyboard_disable()
int wb_keyboard_get_sampling_period()
int wb_keyboard_get_key()
"""


def _declarations(table):
    """(name, result, parameters) of each call of the table."""
    for line in table.splitlines():
        if line.endswith(")"):
            result, call = line.split(" ", 1)
            name, parameters = call[:-1].split("(")
            yield name, _TYPES[result], tuple(_TYPES[p] for p in parameters.split(", ") if p)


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


def _load():
    script = _script_name()
    if script:
        os.environ.setdefault("PUCKSIM_CONTROLLER", script)
    path = library_path()
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(
            f"controller: cannot load the controller library {path} ({error}); "
            "PUCKSIM_CONTROLLER_LIBRARY may name another"
        ) from error


# In the lab's page the library is a WebAssembly module beside the interpreter, which
# _lab_library reaches instead of ctypes.
_in_page = sys.platform == "emscripten"
_library = None if _in_page else _load()


def bind(name, result, parameters):
    """The library's call of that name with its result and parameters declared; a name the
    library lacks is an AttributeError. parameters None leaves them undeclared: ctypes then
    passes an int as a C int without converting it through a type, the quickest call."""
    if _in_page:
        from . import _lab_library

        return _lab_library.bind(name, result, parameters)
    function = _library[name]
    function.restype = result
    if parameters is not None:
        function.argtypes = parameters
    return function


# Every call, bound once, as a name of this module: a method's call is then one global
# lookup. Tags are ints the library handed out, so calls of tags alone leave their
# parameters undeclared (see bind).
globals().update(
    (name, bind(name, result, None if parameters and set(parameters) == {tag} else parameters))
    for name, result, parameters in _declarations(_CALLS)
)


_free = None


def free(address):
    """The C library's free, for the texts the library hands over; bound when first needed."""
    global _free
    if _in_page:
        from . import _lab_library

        return _lab_library.free(address)
    if _free is None:
        _free = ctypes.CDLL(None).free
        _free.restype = None
        _free.argtypes = (ctypes.c_void_p,)
    _free(address)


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


def owned_text(address):
    """The text at an address the library handed over, as a str; freed."""
    if _in_page:
        from . import _lab_library

        return _lab_library.owned_text(address)
    try:
        return ctypes.string_at(address).decode("utf-8", "surrogateescape")
    finally:
        free(address)


def bytes_at(address, count):
    """count bytes the library holds at an address, copied."""
    if _in_page:
        from . import _lab_library

        return _lab_library.bytes_at(address, count)
    return ctypes.string_at(address, count)


def numbers(pointer, count):
    """count doubles from the library as a list; [] for NULL."""
    return pointer[:count] if pointer else []

// The Python controller package over our library, run by Debian's python3 as the runner
// runs a controller: one behaviour in C and in Python making the same run, the package's
// answers and constants, the C call behind each method, and how a run starts and ends.
#include <gtest/gtest.h>
#include <webots/distance_sensor.h>
#include <webots/gps.h>
#include <webots/keyboard.h>
#include <webots/motor.h>
#include <webots/nodes.h>
#include <webots/robot.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Starts Python controllers as child processes and checks them from outside, by their output, exit
// status, track and call record. python sets up the interpreter's environment for the script it is
// given, and calls_in strips a record down to the calls made. The expectations come from a C twin
// of the same controller, from a table pairing Python lines with C calls, and from the library's
// own headers and calls.def, so a name or constant missing on either side fails. The last tests
// cover how runs start and end, and the package of an installed copy.
fs::path script(const std::string& name) {
    return source_dir() / "tests" / "python" / name;
}

// python3 on a script with the package of the build tree, writing no bytecode beside the
// package's sources.
ProgramResult python(const fs::path& program, const std::vector<std::string>& arguments,
                     const fs::path& directory, std::map<std::string, std::string> environment) {
    // emplace leaves a key that is already there, so a caller can give its own PYTHONPATH; the
    // test of the installed copy depends on this.
    environment.emplace("PYTHONPATH", PUCKSIM_PYTHON_PATH);
    environment.emplace("PYTHONDONTWRITEBYTECODE", "1");
    if (*PUCKSIM_PYTHON_PRELOAD != '\0') {
        // A sanitized library loads only after the sanitizers' runtimes; the interpreter keeps
        // its memory to the end.
        environment.emplace("LD_PRELOAD", PUCKSIM_PYTHON_PRELOAD);
        environment.emplace("ASAN_OPTIONS", "detect_leaks=0");
    }
    // The interpreter is the program that is run, so the script goes first among its arguments and
    // the script's own arguments follow.
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program({PUCKSIM_PYTHON, argv, directory, environment});
}

// A record's lines without their results.
std::vector<std::string> calls_in(const std::string& record) {
    std::vector<std::string> calls;
    for (const std::string& line : split_lines(record)) {
        // Cuts at the first arrow, so "wb_robot_init -> 1" becomes "wb_robot_init". A line without
        // an arrow is kept whole, since find then gives npos and substr runs to the end.
        calls.push_back(line.substr(0, line.find(" -> ")));
    }
    return calls;
}

// Two robots: the one whose controller field names the program is the second.
const std::string wanderWorld =
    "#VRML_SIM R2023b utf8\n"
    "WorldInfo { basicTimeStep 16 }\n"
    "RectangleArena { floorSize 1 1 }\n"
    "WoodenBox { translation 0.1 0.02 0.05 size 0.1 0.1 0.1 }\n"
    "PointLight { location 0.3 0.3 0.05 intensity 0.5 attenuation 0.1 0 1 }\n"
    "E-puck { name \"bystander\" translation -0.3 0.3 0 controller \"someone_else\" }\n"
    "E-puck { name \"wanderer\" controller \"wander\" turretSlot [ GPS { name \"gps\" } ] }\n";

// Holds the text of the files and not their paths, because the directory of a run is local to the
// lambda that makes it.
struct Made {
    ProgramResult result;
    std::string track, record;
};

// Runs the behaviour once in C and once in Python over the same world file and demands equal
// output, messages, track and record. Equality alone would also hold for two runs that did
// nothing, so the C run is then checked against known figures.
TEST(PythonControllers, MakeTheRunOfTheSameControllerInC) {
    TempDir world;
    write_file(world / "w.wbt", wanderWorld);
    // Gives each run a directory of its own, so that neither can read or overwrite the other's
    // files, while both get the same world path and duration.
    const auto run = [&](bool inPython) {
        TempDir dir;
        std::map<std::string, std::string> env{{"PUCKSIM_WORLD", (world / "w.wbt").string()},
                                               {"PUCKSIM_DURATION", "1.5"},
                                               {"PUCKSIM_TRACK", (dir / "track.csv").string()},
                                               {"PUCKSIM_RECORD", (dir / "record.txt").string()}};
        ProgramResult result;
        if (inPython) {
            // The package names the robot after the script.
            result = python(script("wander.py"), {}, dir.path(), env);
        } else {
            // The binary is called python_wander_c, while the world's controller field says
            // "wander", so the C run has to be told the name that the Python run gets from its
            // script.
            env["PUCKSIM_CONTROLLER"] = "wander";
            result = run_program({bin_dir() / "python_wander_c", {}, dir.path(), env});
        }
        return Made{result, read_file(dir / "track.csv"), read_file(dir / "record.txt")};
    };
    const Made c = run(false);
    const Made py = run(true);
    // The statuses are asserted first, so that a run that failed to start is reported with its own
    // message and not as a long difference between files.
    ASSERT_EQ(c.result.exitStatus, 0) << c.result.err;
    ASSERT_EQ(py.result.exitStatus, 0) << py.result.err;
    EXPECT_EQ(py.result.out, c.result.out);
    EXPECT_EQ(py.result.err, c.result.err);
    EXPECT_EQ(py.track, c.track);
    EXPECT_EQ(py.record, c.record);

    // One run of the robot named after the program, wandering off the box: 1.5 s of 16 ms
    // steps, the box seen with led0 lit and then lost as the robot turns, and one cleanup at
    // the end of the record.
    const std::vector<std::string> lines = split_lines(c.result.out);
    // 1.5 s in steps of 0.016 s is 93.75, so 93 whole steps fit. With the opening line before them
    // and the count after them that makes 95 lines.
    ASSERT_EQ(lines.size(), 95u) << c.result.out;
    EXPECT_EQ(lines.front(), "wanderer: GCtronic e-puck, 37 devices");
    EXPECT_EQ(lines.back(), "93 steps");
    // Tells whether led0 is lit by reading nine fields separated by blanks and keeping the last of
    // them.
    const auto lit = [](const std::string& line) {
        std::istringstream in(line);
        std::string field;
        for (int i = 0; i < 9; ++i) {
            in >> field;
        }
        return field == "1";
    };
    EXPECT_TRUE(lit(lines[1])) << lines[1];
    EXPECT_FALSE(lit(lines[lines.size() - 2])) << lines[lines.size() - 2];
    const std::vector<std::string> calls = calls_in(c.record);
    // The count excludes a second cleanup and the check of the last line excludes calls made after
    // it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "wb_robot_cleanup"), 1);
    EXPECT_EQ(calls.back(), "wb_robot_cleanup");
}

// Each method's C call, in the order made, with its arguments as the record writes them: a
// script of the left column makes the record of the right one. Together they make every
// call of calls.def.
struct Call {
    // One line of a script that is run as a whole, so it can use the variables that earlier rows
    // have set.
    std::string python;
    // Empty when the method makes no C call, as with getKeyboard.
    std::vector<std::string> record;
};

// The order of the rows matters as much as their content. The package asks the kind of a device
// when it first meets it, so moving the getDeviceByIndex(4) row would move the node type question
// for ps0 as well. Likewise the first getImage asks width and height and the later getImageArray
// does not. Arguments appear as the record writes them: True as 1, None as NULL or 0, and the
// bytes of 'hi' in hexadecimal as 6869, followed by their number, 2.
const std::vector<Call> everyCall = {
    {"robot = Robot()", {"wb_robot_init"}},
    {"left = robot.getDevice('left wheel motor')",
     {"wb_robot_get_device \"left wheel motor\"", "wb_device_get_node_type \"left wheel motor\""}},
    {"encoder = left.getPositionSensor()",
     {"wb_motor_get_position_sensor \"left wheel motor\"",
      "wb_device_get_node_type \"left wheel sensor\""}},
    {"encoder.getMotor()", {"wb_position_sensor_get_motor \"left wheel sensor\""}},
    {"left.getBrake()", {"wb_motor_get_brake \"left wheel motor\""}},
    {"encoder.getBrake()", {"wb_position_sensor_get_brake \"left wheel sensor\""}},
    {"robot.step()", {"wb_robot_get_basic_time_step", "wb_robot_step 16"}},
    {"robot.step(32)", {"wb_robot_step 32"}},
    {"robot.step(16.0)", {"wb_robot_step 16"}},
    {"robot.stepBegin()", {"wb_robot_step_begin 16"}},
    {"robot.stepEnd()", {"wb_robot_step_end"}},
    {"robot.getTime()", {"wb_robot_get_time"}},
    {"robot.getBasicTimeStep()", {"wb_robot_get_basic_time_step"}},
    {"robot.getName()", {"wb_robot_get_name"}},
    {"robot.getModel()", {"wb_robot_get_model"}},
    {"robot.getCustomData()", {"wb_robot_get_custom_data"}},
    {"robot.setCustomData('x y')", {"wb_robot_set_custom_data \"x y\""}},
    {"robot.getMode()", {"wb_robot_get_mode"}},
    {"robot.setMode(Robot.MODE_SIMULATION, 'a')", {"wb_robot_set_mode 0 \"a\""}},
    {"robot.getNumberOfDevices()", {"wb_robot_get_number_of_devices"}},
    {"robot.getDeviceByIndex(4)",
     {"wb_robot_get_device_by_index 4", "wb_device_get_node_type \"ps0\""}},
    {"robot.getSynchronization()", {"wb_robot_get_synchronization"}},
    {"robot.getSupervisor()", {"wb_robot_get_supervisor"}},
    {"robot.getProjectPath()", {"wb_robot_get_project_path"}},
    {"robot.getWorldPath()", {"wb_robot_get_world_path"}},
    {"robot.batterySensorEnable(64)", {"wb_robot_battery_sensor_enable 64"}},
    {"robot.batterySensorGetSamplingPeriod()", {"wb_robot_battery_sensor_get_sampling_period"}},
    {"robot.batterySensorGetValue()", {"wb_robot_battery_sensor_get_value"}},
    {"robot.batterySensorDisable()", {"wb_robot_battery_sensor_disable"}},
    {"robot.waitForUserInputEvent(Robot.EVENT_MOUSE_CLICK | Robot.EVENT_KEYBOARD, 5)",
     {"wb_robot_wait_for_user_input_event 5 5"}},
    // A typed getter of the wrong kind asks what it is, and answers None.
    {"robot.getMotor('ps1')", {"wb_robot_get_device \"ps1\"", "wb_device_get_node_type \"ps1\""}},
    {"left.getName()", {"wb_device_get_name \"left wheel motor\""}},
    {"left.getModel()", {"wb_device_get_model \"left wheel motor\""}},
    {"left.getNodeType()", {"wb_device_get_node_type \"left wheel motor\""}},

    {"left.setPosition(0.5)", {"wb_motor_set_position \"left wheel motor\" 0.5"}},
    {"left.setVelocity(1.25)", {"wb_motor_set_velocity \"left wheel motor\" 1.25"}},
    {"left.setAcceleration(-1)", {"wb_motor_set_acceleration \"left wheel motor\" -1"}},
    {"left.setAvailableForce(2)", {"wb_motor_set_available_force \"left wheel motor\" 2"}},
    {"left.setAvailableTorque(0.25)", {"wb_motor_set_available_torque \"left wheel motor\" 0.25"}},
    {"left.setControlPID(1, 2, 3)", {"wb_motor_set_control_pid \"left wheel motor\" 1 2 3"}},
    {"left.setForce(0.75)", {"wb_motor_set_force \"left wheel motor\" 0.75"}},
    {"left.setTorque(-0.75)", {"wb_motor_set_torque \"left wheel motor\" -0.75"}},
    {"left.getTargetPosition()", {"wb_motor_get_target_position \"left wheel motor\""}},
    {"left.getMinPosition()", {"wb_motor_get_min_position \"left wheel motor\""}},
    {"left.getMaxPosition()", {"wb_motor_get_max_position \"left wheel motor\""}},
    {"left.getVelocity()", {"wb_motor_get_velocity \"left wheel motor\""}},
    {"left.getMaxVelocity()", {"wb_motor_get_max_velocity \"left wheel motor\""}},
    {"left.getAcceleration()", {"wb_motor_get_acceleration \"left wheel motor\""}},
    {"left.getAvailableForce()", {"wb_motor_get_available_force \"left wheel motor\""}},
    {"left.getAvailableTorque()", {"wb_motor_get_available_torque \"left wheel motor\""}},
    {"left.getMaxForce()", {"wb_motor_get_max_force \"left wheel motor\""}},
    {"left.getMaxTorque()", {"wb_motor_get_max_torque \"left wheel motor\""}},
    {"left.enableForceFeedback(32)", {"wb_motor_enable_force_feedback \"left wheel motor\" 32"}},
    {"left.getForceFeedbackSamplingPeriod()",
     {"wb_motor_get_force_feedback_sampling_period \"left wheel motor\""}},
    {"left.getForceFeedback()", {"wb_motor_get_force_feedback \"left wheel motor\""}},
    {"left.disableForceFeedback()", {"wb_motor_disable_force_feedback \"left wheel motor\""}},
    {"left.enableTorqueFeedback(48)", {"wb_motor_enable_torque_feedback \"left wheel motor\" 48"}},
    {"left.getTorqueFeedbackSamplingPeriod()",
     {"wb_motor_get_torque_feedback_sampling_period \"left wheel motor\""}},
    {"left.getTorqueFeedback()", {"wb_motor_get_torque_feedback \"left wheel motor\""}},
    {"left.disableTorqueFeedback()", {"wb_motor_disable_torque_feedback \"left wheel motor\""}},
    {"left.getType()", {"wb_motor_get_type \"left wheel motor\""}},

    {"encoder.enable(32)", {"wb_position_sensor_enable \"left wheel sensor\" 32"}},
    {"encoder.getSamplingPeriod()",
     {"wb_position_sensor_get_sampling_period \"left wheel sensor\""}},
    {"encoder.getValue()", {"wb_position_sensor_get_value \"left wheel sensor\""}},
    {"encoder.getType()", {"wb_position_sensor_get_type \"left wheel sensor\""}},
    {"encoder.disable()", {"wb_position_sensor_disable \"left wheel sensor\""}},

    // ps0 was met by its index: no second question of its kind.
    {"ps0 = robot.getDistanceSensor('ps0')", {"wb_robot_get_device \"ps0\""}},
    {"ps0.enable(32)", {"wb_distance_sensor_enable \"ps0\" 32"}},
    {"ps0.getSamplingPeriod()", {"wb_distance_sensor_get_sampling_period \"ps0\""}},
    {"ps0.getValue()", {"wb_distance_sensor_get_value \"ps0\""}},
    {"ps0.getMaxValue()", {"wb_distance_sensor_get_max_value \"ps0\""}},
    {"ps0.getMinValue()", {"wb_distance_sensor_get_min_value \"ps0\""}},
    {"ps0.getAperture()", {"wb_distance_sensor_get_aperture \"ps0\""}},
    {"ps0.getLookupTable()",
     {"wb_distance_sensor_get_lookup_table_size \"ps0\"",
      "wb_distance_sensor_get_lookup_table \"ps0\""}},
    {"ps0.getType()", {"wb_distance_sensor_get_type \"ps0\""}},
    {"ps0.disable()", {"wb_distance_sensor_disable \"ps0\""}},

    {"ls2 = robot.getLightSensor('ls2')",
     {"wb_robot_get_device \"ls2\"", "wb_device_get_node_type \"ls2\""}},
    {"ls2.enable(16)", {"wb_light_sensor_enable \"ls2\" 16"}},
    {"ls2.getSamplingPeriod()", {"wb_light_sensor_get_sampling_period \"ls2\""}},
    {"ls2.getValue()", {"wb_light_sensor_get_value \"ls2\""}},
    {"ls2.getLookupTable()",
     {"wb_light_sensor_get_lookup_table_size \"ls2\"", "wb_light_sensor_get_lookup_table \"ls2\""}},
    {"ls2.disable()", {"wb_light_sensor_disable \"ls2\""}},

    {"led = robot.getLED('led8')",
     {"wb_robot_get_device \"led8\"", "wb_device_get_node_type \"led8\""}},
    {"led.set(1)", {"wb_led_set \"led8\" 1"}},
    {"led.get()", {"wb_led_get \"led8\""}},

    {"gps = robot.getGPS('gps')",
     {"wb_robot_get_device \"gps\"", "wb_device_get_node_type \"gps\""}},
    {"gps.enable(16)", {"wb_gps_enable \"gps\" 16"}},
    {"gps.getSamplingPeriod()", {"wb_gps_get_sampling_period \"gps\""}},
    {"gps.getValues()", {"wb_gps_get_values \"gps\""}},
    {"gps.getSpeed()", {"wb_gps_get_speed \"gps\""}},
    {"gps.getSpeedVector()", {"wb_gps_get_speed_vector \"gps\""}},
    {"gps.getCoordinateSystem()", {"wb_gps_get_coordinate_system \"gps\""}},
    {"gps.disable()", {"wb_gps_disable \"gps\""}},
    {"GPS.convertToDegreesMinutesSeconds(1.5)", {"wb_gps_convert_to_degrees_minutes_seconds 1.5"}},

    {"compass = robot.getCompass('comp1')",
     {"wb_robot_get_device \"comp1\"", "wb_device_get_node_type \"comp1\""}},
    {"compass.enable(16)", {"wb_compass_enable \"comp1\" 16"}},
    {"compass.getSamplingPeriod()", {"wb_compass_get_sampling_period \"comp1\""}},
    {"compass.getValues()", {"wb_compass_get_values \"comp1\""}},
    {"compass.getLookupTable()",
     {"wb_compass_get_lookup_table_size \"comp1\"", "wb_compass_get_lookup_table \"comp1\""}},
    {"compass.disable()", {"wb_compass_disable \"comp1\""}},

    {"acc = robot.getAccelerometer('accelerometer')",
     {"wb_robot_get_device \"accelerometer\"", "wb_device_get_node_type \"accelerometer\""}},
    {"acc.enable(16)", {"wb_accelerometer_enable \"accelerometer\" 16"}},
    {"acc.getSamplingPeriod()", {"wb_accelerometer_get_sampling_period \"accelerometer\""}},
    {"acc.getValues()", {"wb_accelerometer_get_values \"accelerometer\""}},
    {"acc.getLookupTable()",
     {"wb_accelerometer_get_lookup_table_size \"accelerometer\"",
      "wb_accelerometer_get_lookup_table \"accelerometer\""}},
    {"acc.disable()", {"wb_accelerometer_disable \"accelerometer\""}},

    {"gyro = robot.getGyro('gyro')",
     {"wb_robot_get_device \"gyro\"", "wb_device_get_node_type \"gyro\""}},
    {"gyro.enable(16)", {"wb_gyro_enable \"gyro\" 16"}},
    {"gyro.getSamplingPeriod()", {"wb_gyro_get_sampling_period \"gyro\""}},
    {"gyro.getValues()", {"wb_gyro_get_values \"gyro\""}},
    {"gyro.getLookupTable()",
     {"wb_gyro_get_lookup_table_size \"gyro\"", "wb_gyro_get_lookup_table \"gyro\""}},
    {"gyro.disable()", {"wb_gyro_disable \"gyro\""}},

    {"speaker = robot.getSpeaker('speaker')",
     {"wb_robot_get_device \"speaker\"", "wb_device_get_node_type \"speaker\""}},
    {"Speaker.playSound(None, speaker, 'a.wav', 0.5, 2, -0.5, True)",
     {"wb_speaker_play_sound 0 \"speaker\" \"a.wav\" 0.5 2 -0.5 1"}},
    // None and "" are the C API's NULL: every sound.
    {"speaker.isSoundPlaying()", {"wb_speaker_is_sound_playing \"speaker\" NULL"}},
    {"speaker.isSoundPlaying('a.wav')", {"wb_speaker_is_sound_playing \"speaker\" \"a.wav\""}},
    {"speaker.stop('')", {"wb_speaker_stop \"speaker\" NULL"}},
    {"speaker.setEngine('pico')", {"wb_speaker_set_engine \"speaker\" \"pico\""}},
    {"speaker.setLanguage('de-DE')", {"wb_speaker_set_language \"speaker\" \"de-DE\""}},
    {"speaker.getEngine()", {"wb_speaker_get_engine \"speaker\""}},
    {"speaker.getLanguage()", {"wb_speaker_get_language \"speaker\""}},
    {"emitter = robot.getEmitter('emitter')",
     {"wb_robot_get_device \"emitter\"", "wb_device_get_node_type \"emitter\""}},
    {"emitter.send('hi')", {"wb_emitter_send \"emitter\" 6869 2"}},
    {"emitter.setChannel(2)", {"wb_emitter_set_channel \"emitter\" 2"}},
    {"emitter.getChannel()", {"wb_emitter_get_channel \"emitter\""}},
    {"emitter.setRange(0.5)", {"wb_emitter_set_range \"emitter\" 0.5"}},
    {"emitter.getRange()", {"wb_emitter_get_range \"emitter\""}},
    {"emitter.getBufferSize()", {"wb_emitter_get_buffer_size \"emitter\""}},
    {"receiver = robot.getReceiver('receiver')",
     {"wb_robot_get_device \"receiver\"", "wb_device_get_node_type \"receiver\""}},
    {"receiver.enable(32)", {"wb_receiver_enable \"receiver\" 32"}},
    {"receiver.getSamplingPeriod()", {"wb_receiver_get_sampling_period \"receiver\""}},
    {"receiver.setChannel(3)", {"wb_receiver_set_channel \"receiver\" 3"}},
    {"receiver.getChannel()", {"wb_receiver_get_channel \"receiver\""}},
    {"receiver.getQueueLength()", {"wb_receiver_get_queue_length \"receiver\""}},
    {"receiver.getBytes()", {"wb_receiver_get_data \"receiver\""}},
    {"receiver.getDataSize()", {"wb_receiver_get_data_size \"receiver\""}},
    {"receiver.getSignalStrength()", {"wb_receiver_get_signal_strength \"receiver\""}},
    {"receiver.getEmitterDirection()", {"wb_receiver_get_emitter_direction \"receiver\""}},
    {"receiver.nextPacket()", {"wb_receiver_next_packet \"receiver\""}},
    {"receiver.disable()", {"wb_receiver_disable \"receiver\""}},
    {"speaker.speak('hallo', 0.25)", {"wb_speaker_speak \"speaker\" \"hallo\" 0.25"}},
    {"speaker.isSpeaking()", {"wb_speaker_is_speaking \"speaker\""}},

    // The first frame asks the image's sides, which its length needs.
    {"camera = robot.getCamera('camera')",
     {"wb_robot_get_device \"camera\"", "wb_device_get_node_type \"camera\""}},
    {"camera.enable(32)", {"wb_camera_enable \"camera\" 32"}},
    {"camera.getSamplingPeriod()", {"wb_camera_get_sampling_period \"camera\""}},
    {"camera.getImage()",
     {"wb_camera_get_width \"camera\"", "wb_camera_get_height \"camera\"",
      "wb_camera_get_image \"camera\""}},
    {"camera.getImageArray()", {"wb_camera_get_image \"camera\""}},
    {"camera.getWidth()", {"wb_camera_get_width \"camera\""}},
    {"camera.getHeight()", {"wb_camera_get_height \"camera\""}},
    {"camera.getFov()", {"wb_camera_get_fov \"camera\""}},
    {"camera.getMinFov()", {"wb_camera_get_min_fov \"camera\""}},
    {"camera.getMaxFov()", {"wb_camera_get_max_fov \"camera\""}},
    {"camera.setFov(0.75)", {"wb_camera_set_fov \"camera\" 0.75"}},
    {"camera.getNear()", {"wb_camera_get_near \"camera\""}},
    {"camera.getExposure()", {"wb_camera_get_exposure \"camera\""}},
    {"camera.setExposure(2)", {"wb_camera_set_exposure \"camera\" 2"}},
    {"camera.getFocalLength()", {"wb_camera_get_focal_length \"camera\""}},
    {"camera.getFocalDistance()", {"wb_camera_get_focal_distance \"camera\""}},
    {"camera.getMinFocalDistance()", {"wb_camera_get_min_focal_distance \"camera\""}},
    {"camera.getMaxFocalDistance()", {"wb_camera_get_max_focal_distance \"camera\""}},
    {"camera.setFocalDistance(0.5)", {"wb_camera_set_focal_distance \"camera\" 0.5"}},
    {"camera.disable()", {"wb_camera_disable \"camera\""}},

    {"keyboard = robot.getKeyboard()", {}},
    {"keyboard.enable(32)", {"wb_keyboard_enable 32"}},
    {"keyboard.getSamplingPeriod()", {"wb_keyboard_get_sampling_period"}},
    {"keyboard.getKey()", {"wb_keyboard_get_key"}},
    {"keyboard.disable()", {"wb_keyboard_disable"}},
};

// Reads the function names out of calls.def as text, so that the table above is measured against
// the file itself and not against a second list.
std::set<std::string> functions_of_calls_def() {
    std::set<std::string> names;
    // Matches a row that starts in the first column with PUCKSIM_CALL( or PUCKSIM_OWN(, passes
    // over the first argument up to its comma and captures the word after it. Lines are matched
    // singly, so a row must have its function name on the line it begins on.
    const std::regex row(R"(^PUCKSIM_(CALL|OWN)\([^,]+,\s*(\w+))");
    for (const std::string& line :
         split_lines(read_file(source_dir() / "platform" / "src" / "api" / "calls.def"))) {
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            // Group 2 is the function name; group 1 is the kind of row, which is not needed.
            names.insert(match[2]);
        }
    }
    return names;
}

// Joins the left column of everyCall into one script, runs it and compares its record, call by
// call, with the right column joined the same way. It then checks that the expected calls name the
// same functions as calls.def, so a function added there needs a row in the table.
TEST(PythonControllers, MakeTheCCallOfEachMethod) {
    TempDir dir;
    write_file(dir / "w.wbt",
               "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 16 }\n"
               "E-puck { turretSlot [ GPS { name \"gps\" } Compass { name \"comp1\" } ] }\n");
    // The import brings the class names into the script, which rows such as
    // GPS.convertToDegreesMinutesSeconds and Speaker.playSound use directly.
    std::string text = "from controller import *\n";
    std::vector<std::string> expected;
    for (const Call& call : everyCall) {
        text += call.python + "\n";
        // A row may add several calls, or none, so a position in expected is not a row number.
        expected.insert(expected.end(), call.record.begin(), call.record.end());
    }
    // The run ends with the interpreter.
    expected.push_back("wb_robot_cleanup");
    write_file(dir / "every_call.py", text);
    const ProgramResult result = python(dir / "every_call.py", {}, dir.path(),
                                        {{"PUCKSIM_WORLD", (dir / "w.wbt").string()},
                                         {"PUCKSIM_RECORD", (dir / "record.txt").string()}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The script prints nothing itself, so text here would come from the package or the library.
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> made = calls_in(read_file(dir / "record.txt"));
    // Runs to the longer of the two lists, with "(none)" standing in past the end of the shorter,
    // so a missing or surplus call at the end is reported like any other difference. The assertion
    // stops at the first one, as a single extra call would shift everything after it.
    for (std::size_t i = 0; i < std::max(made.size(), expected.size()); ++i) {
        ASSERT_EQ(i < made.size() ? made[i] : "(none)",
                  i < expected.size() ? expected[i] : "(none)")
            << "call " << i;
    }

    std::set<std::string> covered;
    for (const std::string& line : expected) {
        // Keeps the function name in front of the first argument; a call without arguments has no
        // space and is taken whole.
        covered.insert(line.substr(0, line.find(' ')));
    }
    // Compares both ways: a function of calls.def that no row makes fails, and so does a row whose
    // function is not in calls.def.
    EXPECT_EQ(covered, functions_of_calls_def());
}

// The names of nodes.h's node types in their order, WB_NODE_ less: their values, counted up
// from NO_NODE = 0.
std::vector<std::string> node_names() {
    // The position in this list is taken as the node type's value. That holds as long as the
    // header has one name on a line and no gaps in its numbering, which the caller checks by the
    // length and by one name in the middle.
    std::vector<std::string> names;
    const std::regex entry(R"(^\s*WB_NODE_(\w+))");
    for (const std::string& line :
         split_lines(read_file(source_dir() / "platform" / "include" / "webots" / "nodes.h"))) {
        std::smatch match;
        // Anchored at the start of the line, so a name mentioned later in a line, in a comment for
        // instance, is not counted. At most one name is taken from a line.
        if (std::regex_search(line, match, entry)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

// Takes a long long so that the constants of the C headers, enumerators of different types,
// convert to it without casts.
std::string number(long long value) {
    return std::to_string(value);
}

// The camera's frame in Python: bytes as the C API hands them out, the same pixels as an
// array by column and row, read by the static helpers alike; a red box left of centre in the
// left columns, the sky beside it.
TEST(PythonControllers, SeeTheCamerasFrameAsTheCApiHandsItOut) {
    TempDir dir;
    fs::create_directories(dir / "project" / "worlds");
    const fs::path world = dir / "project" / "worlds" / "w.wbt";
    // The blue of the sky and the red of the box are pure colours, so a pixel can be told by its
    // channels. The box centre at y 0.1 puts it to the left of the robot's view.
    write_file(world,
               "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 }\n"
               "Background { skyColor [ 0 0 1 ] }\n"
               "DirectionalLight { direction 1 0 0 intensity 0.5 }\n"
               "RectangleArena { floorSize 100 100 }\n"
               "Solid { translation 0.33 0.1 0.025 children [ Shape { appearance PBRAppearance { "
               "baseColor 1 0 0 metalness 0 } geometry Box { size 0.04 0.04 0.05 } } ] "
               "boundingObject Box { size 0.04 0.04 0.05 } }\n"
               "E-puck { }\n");
    // The expected figures agree with each other: 52 x 39 pixels of 4 bytes make 8112 bytes, while
    // the array keeps 3 values for a pixel. The gray of 85 is the mean of one channel at 255 and
    // two at 0.
    const ProgramResult result =
        python(script("camera_checks.py"), {}, dir.path(), {{"PUCKSIM_WORLD", world.string()}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The box's near face spans 0.08 to 0.12 m left at 0.28 m: from column 0.5 to 8.8.
    EXPECT_EQ(result.out,
              "before a step: None None\n"
              "bytes: bytes 8112\n"
              "array: 52 x 39 x 3\n"
              "array is the bytes: True\n"
              "gray: 85 85\n"
              "red columns: 1 8\n"
              "row 18, column 0: [0, 0, 255]\n");
}

// api_checks.py prints what the package answers and the constants it defines; this test sorts the
// lines into two maps and compares them with values written here or taken from the C headers. All
// labels must match, with none left over on either side.
TEST(PythonControllers, AnswerAsTheApiDoes) {
    TempDir dir;
    fs::create_directories(dir / "project" / "worlds");
    const fs::path world = dir / "project" / "worlds" / "w.wbt";
    // The world sits in project/worlds, the usual layout of a Webots project. The name, custom
    // data and turret devices given here come back in the expected answers.
    write_file(world,
               "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 16 }\n"
               "RectangleArena { floorSize 1 1 }\n"
               "E-puck { name \"probe\" customData \"start\" turretSlot [ GPS { name \"gps\" } "
               "Compass { name \"comp1\" } ] }\n");
    const ProgramResult result =
        python(script("api_checks.py"), {}, dir.path(), {{"PUCKSIM_WORLD", world.string()}});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // Kept apart because they are compared differently: the checks label by label for a readable
    // report, the constants as whole maps.
    std::map<std::string, std::string> checks, constants;
    for (const std::string& line : split_lines(result.out)) {
        // rfind from position 0 can match at the very start only, which makes it a test for the
        // prefix.
        if (line.rfind("constant ", 0) == 0) {
            // 9 is the length of "constant " with its space. What remains is a name, a space and a
            // value.
            const std::string rest = line.substr(9);
            constants[rest.substr(0, rest.find(' '))] = rest.substr(rest.find(' ') + 1);
        } else {
            // The first ": " separates label and value, so a value may hold further colons but a
            // label may not.
            const auto colon = line.find(": ");
            // A line of neither form, such as stray output, ends the test here, before its
            // position is used below.
            ASSERT_NE(colon, std::string::npos) << line;
            checks[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }

    // Built in the order of the device indexes, which is part of the check: the four wheel devices
    // take 0 to 3, so ps0 is number 4, as everyCall has it too.
    std::string devices;
    // Puts a comma before each entry but the first.
    const auto add = [&](const std::string& name, const std::string& kind) {
        devices += (devices.empty() ? "" : ", ") + name + " " + kind;
    };
    add("left wheel motor", "Motor");
    add("left wheel sensor", "PositionSensor");
    add("right wheel motor", "Motor");
    add("right wheel sensor", "PositionSensor");
    for (int i = 0; i < 8; ++i) {
        add("ps" + number(i), "DistanceSensor");
    }
    for (int i = 0; i < 8; ++i) {
        add("ls" + number(i), "LightSensor");
    }
    add("camera", "Camera");
    for (int i = 0; i < 10; ++i) {
        add("led" + number(i), "LED");
    }
    // These already hold name and kind together and never come first, so they are joined with a
    // plain comma. gps and comp1 come last and are there because the world mounts them in the
    // turret slot.
    for (const char* other : {"accelerometer Accelerometer", "gyro Gyro", "receiver Receiver",
                              "emitter Emitter", "speaker Speaker", "gps GPS", "comp1 Compass"}) {
        devices += std::string(", ") + other;
    }
    // For these readings the script reports types and not numbers, so the test does not depend on
    // the exact values the physics gives.
    const std::string list3 = "list float float float";
    // Answers that are constants of the C API are written through the headers' names and not as
    // numbers. The range of ps0 agrees with its table: 4095.0 is the value of the first triple and
    // 67.19 of the last. One step of the 16 ms world gives the time 0.016.
    const std::map<std::string, std::string> expected = {
        {"devices", devices},
        {"by index is by name", "True"},
        {"index -1", "None"},
        {"index count", "None"},
        {"unknown name", "None"},
        {"ps0 as a motor", "None"},
        {"motor as a distance sensor", "None"},
        {"camera as a LED", "None"},
        {"typed getters", "True"},
        {"name not a str", "name must be a str, not int"},
        {"motor's sensor", "True"},
        {"sensor's motor", "True"},
        {"brakes", "(None, None)"},
        {"joint types", "(" + number(WB_ROTATIONAL) + ", " + number(WB_ROTATIONAL) + ")"},
        {"max velocity", "6.28"},
        {"velocity", "2.5"},
        {"ps0 node type", number(WB_NODE_DISTANCE_SENSOR)},
        {"ps0 model", "'e-puck distance sensor'"},
        {"ps0 type", number(WB_DISTANCE_SENSOR_INFRA_RED)},
        {"ps0 range", "(67.19, 4095.0, 0.1)"},
        {"ps0 table",
         "[0.0, 4095.0, 0.002, 0.005, 2133.33, 0.003, 0.01, 1465.73, 0.007, 0.015, 601.46, "
         "0.0406, 0.02, 383.84, 0.01472, 0.03, 234.93, 0.0241, 0.04, 158.03, 0.0287, 0.05, "
         "120.0, 0.04225, 0.06, 104.09, 0.03065, 0.07, 67.19, 0.04897]"},
        {"ls0 table", "[1.0, 4095.0, 0.01, 2.0, 0.0, 0.01]"},
        {"accelerometer table", "[-100.0, -100.0, 0.003, 100.0, 100.0, 0.003]"},
        {"compass table", "[]"},
        {"led0 before", "0"},
        {"led0 set", "1"},
        {"name", "'probe'"},
        {"model", "'GCtronic e-puck'"},
        {"custom data", "'start'"},
        // UTF-8 both ways.
        {"custom data set", "'h\\xe9llo \\u263a'"},
        {"world path", "True"},
        {"project path", "True"},
        {"synchronization", "True"},
        {"supervisor", "False"},
        {"mode", number(WB_MODE_SIMULATION)},
        {"user input", number(WB_EVENT_NO_EVENT)},
        // The library's text for its caller to free, as a str.
        {"degrees", "'-12\\xb030\\u20320.00\\u2033'"},
        {"one keyboard", "True"},
        {"before a step", "(0.0, [nan, nan, nan])"},
        {"step", "0"},
        {"time", "0.016"},
        {"sampling periods", "(16, 16)"},
        {"gps", list3},
        {"gps speed", "(0.0, '" + list3 + "')"},
        {"gps frame", number(WB_GPS_LOCAL_COORDINATE)},
        {"acceleration", list3},
        {"upwards", "True"},
        {"battery", "(16, -1.0)"},
        {"key", "-1"},
        {"playing", "(False, False)"},
        {"engine", "('pico', False, 'pico')"},
        {"language", "(True, 'fr-FR')"},
        {"speaking", "False"},
    };
    for (const auto& [label, value] : expected) {
        // Indexing with [] adds an empty entry for a label the script did not print. As no
        // expected value is empty, such a label fails here.
        EXPECT_EQ(checks[label], value) << label;
    }
    // After the loop checks holds all the expected labels, found or not, so a greater size means
    // that the script printed a label that is not expected. The check has to come after the loop
    // to mean this.
    EXPECT_EQ(checks.size(), expected.size()) << result.out;

    // The values come from the headers the C controllers are compiled with, so a Python constant
    // that drifts from them is found. Both Motor and PositionSensor carry the two joint types.
    std::map<std::string, long long> headers = {
        {"Robot.MODE_SIMULATION", WB_MODE_SIMULATION},
        {"Robot.MODE_CROSS_COMPILATION", WB_MODE_CROSS_COMPILATION},
        {"Robot.MODE_REMOTE_CONTROL", WB_MODE_REMOTE_CONTROL},
        {"Robot.EVENT_QUIT", WB_EVENT_QUIT},
        {"Robot.EVENT_NO_EVENT", WB_EVENT_NO_EVENT},
        {"Robot.EVENT_MOUSE_CLICK", WB_EVENT_MOUSE_CLICK},
        {"Robot.EVENT_MOUSE_MOVE", WB_EVENT_MOUSE_MOVE},
        {"Robot.EVENT_KEYBOARD", WB_EVENT_KEYBOARD},
        {"Robot.EVENT_JOYSTICK_BUTTON", WB_EVENT_JOYSTICK_BUTTON},
        {"Robot.EVENT_JOYSTICK_AXIS", WB_EVENT_JOYSTICK_AXIS},
        {"Robot.EVENT_JOYSTICK_POV", WB_EVENT_JOYSTICK_POV},
        {"Motor.ROTATIONAL", WB_ROTATIONAL},
        {"Motor.LINEAR", WB_LINEAR},
        {"PositionSensor.ROTATIONAL", WB_ROTATIONAL},
        {"PositionSensor.LINEAR", WB_LINEAR},
        {"DistanceSensor.GENERIC", WB_DISTANCE_SENSOR_GENERIC},
        {"DistanceSensor.INFRA_RED", WB_DISTANCE_SENSOR_INFRA_RED},
        {"DistanceSensor.SONAR", WB_DISTANCE_SENSOR_SONAR},
        {"DistanceSensor.LASER", WB_DISTANCE_SENSOR_LASER},
        {"GPS.LOCAL", WB_GPS_LOCAL_COORDINATE},
        {"GPS.WGS84", WB_GPS_WGS84_COORDINATE},
        {"Keyboard.END", WB_KEYBOARD_END},
        {"Keyboard.HOME", WB_KEYBOARD_HOME},
        {"Keyboard.LEFT", WB_KEYBOARD_LEFT},
        {"Keyboard.UP", WB_KEYBOARD_UP},
        {"Keyboard.RIGHT", WB_KEYBOARD_RIGHT},
        {"Keyboard.DOWN", WB_KEYBOARD_DOWN},
        {"Keyboard.PAGEUP", WB_KEYBOARD_PAGEUP},
        {"Keyboard.PAGEDOWN", WB_KEYBOARD_PAGEDOWN},
        {"Keyboard.NUMPAD_HOME", WB_KEYBOARD_NUMPAD_HOME},
        {"Keyboard.NUMPAD_LEFT", WB_KEYBOARD_NUMPAD_LEFT},
        {"Keyboard.NUMPAD_UP", WB_KEYBOARD_NUMPAD_UP},
        {"Keyboard.NUMPAD_RIGHT", WB_KEYBOARD_NUMPAD_RIGHT},
        {"Keyboard.NUMPAD_DOWN", WB_KEYBOARD_NUMPAD_DOWN},
        {"Keyboard.NUMPAD_END", WB_KEYBOARD_NUMPAD_END},
        {"Keyboard.KEY", WB_KEYBOARD_KEY},
        {"Keyboard.SHIFT", WB_KEYBOARD_SHIFT},
        {"Keyboard.CONTROL", WB_KEYBOARD_CONTROL},
        {"Keyboard.ALT", WB_KEYBOARD_ALT},
    };
    const std::vector<std::string> nodes = node_names();
    // If the header's names run without a gap from 0 to the last, WB_NODE_ZOOM, there is one more
    // name than its value. Fatal, since the next line indexes the list and the loop takes
    // positions for values.
    ASSERT_EQ(nodes.size(), WB_NODE_ZOOM + 1u);
    // A check in the middle of the list: an omission and an extra entry that cancel in the length
    // would still be likely to shift this name.
    ASSERT_EQ(nodes[WB_NODE_DISTANCE_SENSOR], "DISTANCE_SENSOR");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        headers["Node." + nodes[i]] = static_cast<long long>(i);
    }
    std::map<std::string, std::string> expectedConstants;
    // Turned into text because the script's constants were read as text.
    for (const auto& [name, value] : headers) {
        expectedConstants[name] = number(value);
    }
    // Whole maps are compared, so a constant missing from the package and one that the headers'
    // list does not have both fail.
    EXPECT_EQ(constants, expectedConstants);
}

// The world's second robot is named after lifecycle.py, the first is not.
const std::string lifecycleWorld =
    "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 16 }\n"
    "RectangleArena { floorSize 1 1 }\n"
    "E-puck { name \"bystander\" translation -0.3 0.3 0 controller \"someone_else\" }\n"
    "E-puck { name \"subject\" controller \"lifecycle\" }\n";

// One way of starting and ending lifecycle.py, with what must be seen from outside.
struct Lifecycle {
    std::string what;
    // The script's one argument, which chooses how it behaves.
    std::string argument;
    // Entries here win over the test's own PUCKSIM_WORLD and PUCKSIM_RECORD, which are added only
    // where the key is still free.
    std::map<std::string, std::string> environment;
    int status;
    // Compared whole. It begins with the name of the robot that was run, so it shows which of the
    // two was chosen, and it is empty where no robot was made.
    std::string out;
    std::vector<std::string> said;  // on standard error, in this order
    bool recorded;                  // else the run was refused before it began
};

// Runs lifecycle.py through normal ends, an exception, an exit status, a deleted robot and refused
// starts. Whatever the way out, a run that began must have exactly one cleanup, as the last call
// of its record, and a run that did not begin must leave no record.
TEST(PythonControllers, StartAndEndTheirRunsAsTheSimulatorWould) {
    // The status tells who ended the program: 1 comes from Python after an uncaught exception, 2
    // from the library refusing its input, and 3 from the script's own exit. Setting
    // PUCKSIM_CONTROLLER to "someone_else" selects the bystander, which shows that the package
    // does not replace a name that is already set.
    const std::vector<Lifecycle> cases = {
        {"the robot named after the script", "end", {}, 0, "subject\n", {}, true},
        {"PUCKSIM_CONTROLLER kept",
         "end",
         {{"PUCKSIM_CONTROLLER", "someone_else"}},
         0,
         "bystander\n",
         {},
         true},
        {"an exception",
         "raise",
         {},
         1,
         "subject\n",
         {"Traceback (most recent call last):", "lifecycle.py\", line 20, in <module>",
          "lifecycle.py\", line 16, in fail", "ValueError: on purpose"},
         true},
        {"an exit status", "exit", {}, 3, "subject\n", {}, true},
        {"the robot deleted", "delete", {}, 0, "subject\nwb_robot_cleanup\n", {}, true},
        {"a second robot",
         "twice",
         {},
         1,
         "subject\n",
         {"Traceback", "RuntimeError: only one Robot may be constructed in a controller"},
         true},
        {"a world refused",
         "end",
         {{"PUCKSIM_WORLD", "missing.wbt"}},
         2,
         "",
         {"missing.wbt"},
         false},
        {"no library",
         "end",
         {{"PUCKSIM_CONTROLLER_LIBRARY", "/nonexistent/libController.so"}},
         1,
         "",
         {"ImportError: controller: cannot load the controller library "
          "/nonexistent/libController.so"},
         false},
    };
    TempDir world;
    write_file(world / "w.wbt", lifecycleWorld);
    for (const Lifecycle& c : cases) {
        // A new directory for each case, so the check that no record exists cannot be upset by the
        // record of an earlier case.
        TempDir dir;
        std::map<std::string, std::string> env = c.environment;
        // Does nothing for the case of the refused world, whose own entry "missing.wbt" must stay.
        env.emplace("PUCKSIM_WORLD", (world / "w.wbt").string());
        env.emplace("PUCKSIM_RECORD", (dir / "record.txt").string());
        const ProgramResult result = python(script("lifecycle.py"), {c.argument}, dir.path(), env);
        EXPECT_EQ(result.exitStatus, c.status) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        // The place of the last match, from which the next search starts. This is what checks the
        // order, as a traceback names the module's line before that of the function it called.
        std::size_t at = 0;
        for (const std::string& words : c.said) {
            // A miss sets at to npos, and a search from there finds nothing, so the words after a
            // missing one are reported as well.
            at = result.err.find(words, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << words << " in\n" << result.err;
        }
        // The run ends once, whichever way the program ends.
        EXPECT_EQ(result.err.find("called again"), std::string::npos) << c.what << result.err;
        if (c.recorded) {
            const std::vector<std::string> calls = calls_in(read_file(dir / "record.txt"));
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "wb_robot_cleanup"), 1) << c.what;
            EXPECT_EQ(calls.back(), "wb_robot_cleanup") << c.what;
        } else {
            // The run was refused, or the library never loaded, before the record was opened.
            EXPECT_FALSE(fs::exists(dir / "record.txt")) << c.what;
        }
    }
}

// An installed copy's package finds the installed library beside it, as the build tree's
// (every test above) finds the build's.
TEST(PythonControllers, FindTheLibraryOfAnInstalledCopy) {
    // Installs the build tree under a temporary prefix and runs a script with the package found
    // there, to show that the package locates its library by its own place and not by that of the
    // build.
    TempDir prefix;
    const ProgramResult installed =
        run_program({PUCKSIM_CMAKE,
                     {"--install", PUCKSIM_BUILD_DIR, "--prefix", prefix.path().string()},
                     prefix.path(),
                     {}});
    // Fatal, since without an installed package the run below would fail for a reason of its own.
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    TempDir dir;
    write_file(dir / "w.wbt", lifecycleWorld);
    // The PYTHONPATH given here is kept by python, which adds the build tree's path only when
    // there is none. Were it overwritten, this would test the build tree a second time and still
    // pass.
    const ProgramResult result =
        python(script("lifecycle.py"), {"end"}, dir.path(),
               {{"PUCKSIM_WORLD", (dir / "w.wbt").string()},
                {"PYTHONPATH", (prefix / "share" / "pucksim" / "python").string()}});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The name of the second robot shows that the installed package also chose the robot by the
    // script's name.
    EXPECT_EQ(result.out, "subject\n");
}

}  // namespace

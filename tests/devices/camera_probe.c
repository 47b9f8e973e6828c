/* A controller that reads the camera through the documented C API alone: it enables the camera
 * at the period given (0: not at all), then for each of the steps given prints the step, whether
 * a frame is there and, when one is, the red, green, blue and gray of its centre pixel and the
 * sum of its bytes. Then the camera's fields, the field of view after asking for 2 rad, and the
 * image after the camera is disabled.
 *
 *   camera_probe PERIOD STEPS */
#include <stdio.h>
#include <stdlib.h>
#include <webots/camera.h>
#include <webots/robot.h>

int main(int argc, char** argv) {
    const int period = argc > 1 ? atoi(argv[1]) : 32;
    const int steps = argc > 2 ? atoi(argv[2]) : 3;
    int k, i;
    wb_robot_init();
    WbDeviceTag camera = wb_robot_get_device("camera");
    if (period > 0) {
        wb_camera_enable(camera, period);
    }
    const int width = wb_camera_get_width(camera);
    const int height = wb_camera_get_height(camera);
    for (k = 1; k <= steps && wb_robot_step(32) != -1; ++k) {
        const unsigned char* image = wb_camera_get_image(camera);
        if (image == NULL) {
            printf("%d none\n", k);
            continue;
        }
        unsigned long sum = 0;
        for (i = 0; i < 4 * width * height; ++i) {
            sum += image[i];
        }
        printf("%d frame %d %d %d %d %lu\n", k, wb_camera_image_get_red(image, width, 26, 19),
               wb_camera_image_get_green(image, width, 26, 19),
               wb_camera_image_get_blue(image, width, 26, 19),
               wb_camera_image_get_gray(image, width, 26, 19), sum);
    }
    printf("size %d %d fov %g near %g zoom %g %g period %d\n", width, height,
           wb_camera_get_fov(camera), wb_camera_get_near(camera), wb_camera_get_min_fov(camera),
           wb_camera_get_max_fov(camera), wb_camera_get_sampling_period(camera));
    wb_camera_set_fov(camera, 2.0);
    printf("fov %g\n", wb_camera_get_fov(camera));
    wb_camera_disable(camera);
    printf("disabled %s\n", wb_camera_get_image(camera) == NULL ? "none" : "frame");
    wb_robot_cleanup();
    return 0;
}

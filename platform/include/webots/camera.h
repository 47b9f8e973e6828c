/* The camera: the e-puck's 52 x 39 colour camera, looking ahead. */
#ifndef PUCKSIM_WB_CAMERA_H
#define PUCKSIM_WB_CAMERA_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts taking a frame every sampling_period ms; the first comes after one period. */
void wb_camera_enable(WbDeviceTag tag, int sampling_period);
/* Stops taking frames. */
void wb_camera_disable(WbDeviceTag tag);
/* The sampling period in ms, 0 when disabled. */
int wb_camera_get_sampling_period(WbDeviceTag tag);
/* The latest frame: width x height pixels of 4 bytes (blue, green, red, alpha), row by row
   from the top left; owned by the library, valid until the next step. NULL before the
   first frame and while disabled. Read it with the wb_camera_image_get_* helpers. */
const unsigned char* wb_camera_get_image(WbDeviceTag tag);
/* The image's width and height in pixels. */
int wb_camera_get_width(WbDeviceTag tag);
int wb_camera_get_height(WbDeviceTag tag);
/* The horizontal field of view in rad, and the range its zoom allows. */
double wb_camera_get_fov(WbDeviceTag tag);
double wb_camera_get_min_fov(WbDeviceTag tag);
double wb_camera_get_max_fov(WbDeviceTag tag);
/* Sets the field of view, within the zoom's range, from the next frame on. */
void wb_camera_set_fov(WbDeviceTag tag, double fov);
/* The near clipping plane's distance in m: nothing nearer is drawn. */
double wb_camera_get_near(WbDeviceTag tag);
/* The exposure (1 by default); kept, it does not change the image here. */
double wb_camera_get_exposure(WbDeviceTag tag);
void wb_camera_set_exposure(WbDeviceTag tag, double exposure);
/* The e-puck's camera has no focus: these return 0. */
double wb_camera_get_focal_length(WbDeviceTag tag);
double wb_camera_get_focal_distance(WbDeviceTag tag);
double wb_camera_get_min_focal_distance(WbDeviceTag tag);
double wb_camera_get_max_focal_distance(WbDeviceTag tag);
void wb_camera_set_focal_distance(WbDeviceTag tag, double focal_distance);

/* One channel (0-255) of pixel (x, y) of an image of that width; gray is the mean of the
   three. */
static inline unsigned char wb_camera_image_get_red(const unsigned char* image, int width, int x,
                                                    int y) {
    return image[4 * (y * width + x) + 2];
}
static inline unsigned char wb_camera_image_get_green(const unsigned char* image, int width, int x,
                                                      int y) {
    return image[4 * (y * width + x) + 1];
}
static inline unsigned char wb_camera_image_get_blue(const unsigned char* image, int width, int x,
                                                     int y) {
    return image[4 * (y * width + x)];
}
static inline unsigned char wb_camera_image_get_gray(const unsigned char* image, int width, int x,
                                                     int y) {
    const unsigned char* p = image + 4 * (y * width + x);
    return (unsigned char)((p[0] + p[1] + p[2]) / 3);
}
/* The same, as the older names have them. */
#define wb_camera_image_get_grey wb_camera_image_get_gray

#ifdef __cplusplus
}
#endif

#endif /* PUCKSIM_WB_CAMERA_H */

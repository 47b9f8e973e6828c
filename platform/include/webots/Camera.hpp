// webots::Camera: the e-puck's colour camera (<webots/camera.h>).
#pragma once

#include <webots/camera.h>
#include <webots/Device.hpp>

namespace webots {

// Reads the robot's camera and adjusts its field of view, exposure and focus by passing the device
// tag to the C API. The object holds no image or setting of its own, so each getter asks the
// library afresh. A controller calls enable first, steps the robot, then takes the frame from
// getImage and reads single pixels with the static helpers.
class Camera : public Device {
  public:
    void enable(int samplingPeriod) { wb_camera_enable(getTag(), samplingPeriod); }
    void disable() { wb_camera_disable(getTag()); }
    int getSamplingPeriod() const { return wb_camera_get_sampling_period(getTag()); }
    // getWidth() x getHeight() pixels of blue, green, red and alpha; owned by the library,
    // valid until the next step; nullptr before the first frame.
    const unsigned char* getImage() const { return wb_camera_get_image(getTag()); }
    int getWidth() const { return wb_camera_get_width(getTag()); }
    int getHeight() const { return wb_camera_get_height(getTag()); }
    double getFov() const { return wb_camera_get_fov(getTag()); }
    double getMinFov() const { return wb_camera_get_min_fov(getTag()); }
    double getMaxFov() const { return wb_camera_get_max_fov(getTag()); }
    void setFov(double fov) { wb_camera_set_fov(getTag(), fov); }
    double getNear() const { return wb_camera_get_near(getTag()); }
    double getExposure() const { return wb_camera_get_exposure(getTag()); }
    void setExposure(double exposure) { wb_camera_set_exposure(getTag(), exposure); }
    double getFocalLength() const { return wb_camera_get_focal_length(getTag()); }
    double getFocalDistance() const { return wb_camera_get_focal_distance(getTag()); }
    double getMinFocalDistance() const { return wb_camera_get_min_focal_distance(getTag()); }
    double getMaxFocalDistance() const { return wb_camera_get_max_focal_distance(getTag()); }
    void setFocalDistance(double distance) { wb_camera_set_focal_distance(getTag(), distance); }

    // Static because a pixel is found from the arguments alone, with no tag. The width must be
    // that of the image, since it turns y into a row offset: with width 52, pixel x = 3, y = 2
    // starts at byte 4 * (2 * 52 + 3) = 428, and its red is at 430. Check getImage for nullptr
    // before passing it here.
    static unsigned char imageGetRed(const unsigned char* image, int width, int x, int y) {
        return wb_camera_image_get_red(image, width, x, y);
    }
    static unsigned char imageGetGreen(const unsigned char* image, int width, int x, int y) {
        return wb_camera_image_get_green(image, width, x, y);
    }
    static unsigned char imageGetBlue(const unsigned char* image, int width, int x, int y) {
        return wb_camera_image_get_blue(image, width, x, y);
    }
    static unsigned char imageGetGray(const unsigned char* image, int width, int x, int y) {
        return wb_camera_image_get_gray(image, width, x, y);
    }
    // Same C call as imageGetGray, so both spellings give the same value.
    static unsigned char imageGetGrey(const unsigned char* image, int width, int x, int y) {
        return wb_camera_image_get_gray(image, width, x, y);
    }

  protected:
    explicit Camera(WbDeviceTag tag) : Device(tag) {}
    friend class Robot;
};

}  // namespace webots

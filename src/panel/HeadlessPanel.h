// A panel without windows: one experiment on its own surface, kernel state,
// generator and controls, with the shown picture in memory at the windows'
// size. The replay, the page and the panel benchmark each run one; what a
// "Save Picture" writes is left to its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Experiment.h"

namespace Experiments {

class THeadlessPanel : public THost {
public:
    // Writes the shown picture, with its densities when it has them.
    using TSave = std::function<void(const std::string& name, const Raster::TBitmap& shown,
                                     const TDensityPicture* densities)>;

    // Opens the panel as the windows open it.
    explicit THeadlessPanel(TSave save);
    THeadlessPanel(const THeadlessPanel&) = delete;
    THeadlessPanel& operator=(const THeadlessPanel&) = delete;

    TExperiment& Experiment() { return experiment_; }
    const TExperiment& Experiment() const { return experiment_; }
    TControls& Controls() { return controls_; }
    const TControls& Controls() const { return controls_; }

    // --- THost: a command runs to its end, with no messages to let in ---
    Raster::TBitmap& ShownCanvas() override;
    void ShownPictureChanged() override {}
    void ShowPicture(Raster::TBitmap picture) override { shown_ = std::move(picture); }
    void PumpMessages() override {}
    void ApplyAvailability() override {}
    // Nothing is written before anything was shown, as in the windows.
    void Save(const std::string& name, const TDensityPicture* densities) override;

private:
    TSurface surface_;
    Wiskunde::KernelState kernel_{};
    std::uint32_t generator_ = 0;
    std::optional<Raster::TBitmap> shown_;
    TSave save_;
    TExperiment experiment_;
    TControls controls_;
};

}  // namespace Experiments

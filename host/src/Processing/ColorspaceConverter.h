#pragma once

#include "Core/RefCountImpl.h"
#include "FrameConversion.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/IVideoProcessor.h"

#include <memory>
#include <string>

namespace Quenda {
namespace Proc {

// Hands video out in a pixel format of its settings: a frame already in one passes through
// untouched (same data object, no copy), any other is converted into the first format, by
// libyuv where it has the conversion and by libswscale otherwise. The conversion is set up on
// the first frame of a stream and kept while format and size stay. One thread at a time.
class ColorspaceConverter final : public virtual IVideoProcessor, public virtual ISettingsColorspaceConverter {
public:
    explicit ColorspaceConverter(const std::string& implName);

    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetClassId() const override;
    std::string GetImplName() const override { return implName; }
    SettingsColorspaceConverter GetSettings() const override { return settings; }
    void SetSettings(const SettingsColorspaceConverter& newSettings) override;
    void Process(boost::intrusive_ptr<IDataVideo>& data) override;

private:
    ~ColorspaceConverter() override;
    bool PassesUnchanged(PixFmt format) const;

    RefCountImpl refCount;
    std::string implName;
    SettingsColorspaceConverter settings;
    std::unique_ptr<FrameConversion> conversion;
};

} // namespace Proc
} // namespace Quenda

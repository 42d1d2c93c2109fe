/*
 * Gives the shared implementation and stream type names their single definition; static
 * initialisers in other units must not rely on them.
 */
#include "Format/IPreset.h"
#include "Format/ImplNames.h"

namespace Quenda {
namespace Proc {

const std::string ImplNames::DIRECTSHOW = "directshow";
const std::string ImplNames::DEFAULT = "default";

const std::string IPreset::STREAM_TYPE_AUDIO = "audio";
const std::string IPreset::STREAM_TYPE_VIDEO = "video";

} // namespace Proc
} // namespace Quenda

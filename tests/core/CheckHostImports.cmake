# The plug-in relies on the host's libraries for the functions the host contract lists and
# nothing more: every function of the host's namespaces it imports must be one of these (or a
# base constructor, destructor, type record or table of a host interface). A helper the host
# happens to export (ChannelLayoutMask, ChannelLayoutChannels, ...) is not part of it.
set(allowed
  "Quenda::Core::CoInitializer::" "Quenda::Core::CoreException::" "Quenda::Core::MemoryException::"
  "Quenda::Core::SleepFor" "Quenda::Core::Utf8FromWstring" "Quenda::Core::WstringFromUtf8"
  "Quenda::Exception::" "Quenda::GetCallStack" "Quenda::RefCountImpl::" "Quenda::intrusive_ptr_add_ref"
  "Quenda::intrusive_ptr_release" "Quenda::IRefCountable::"
  "Quenda::Kestrix::Constant::AllowedPixelFormats" "Quenda::Kestrix::StreamSplitter<"
  "Quenda::Kestrix::VideoCaptureSettingsFilter::Process" "Quenda::Kestrix::IDeviceSystemSettings::GetTypeName"
  "Quenda::Kestrix::IVideoCaptureSettings::DISPLAY_NAME_FORMAT" "Quenda::Kestrix::ICaptureSettings::IsDefault"
  "Quenda::Kestrix::ICaptureDevice::IsVirtual"
  "Quenda::Proc::CodecIDToTextID" "Quenda::Proc::GetErrorDescriptionFFMPEG" "Quenda::Proc::GetMediaTypeName"
  "Quenda::Proc::DataAudioFF::CreateByBuffer" "Quenda::Proc::DataVideoFF::Create"
  "Quenda::Proc::IFormatCodecAudio::Create" "Quenda::Proc::IFormatCodecVideo::Create"
  "Quenda::Proc::IPreset::STREAM_TYPE_" "Quenda::Proc::ImplNames::" "Quenda::Proc::PixFmtDescription::Find"
  "Quenda::Proc::SampleFmtRecord::Find" "Quenda::Proc::SampleInfo::Init"
  "Quenda::Proc::SettingsColorspaceConverter::")
execute_process(COMMAND sh -c "nm -D --undefined-only '${LIBRARY}' | c++filt"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(unexpected "")
foreach(line ${lines})
  string(REGEX REPLACE "^ *[A-Za-z] +" "" name "${line}")
  if(NOT name MATCHES "^Quenda::")
    continue()
  endif()
  # Base constructors and destructors of the host's interfaces.
  if(name MATCHES "^Quenda::[A-Za-z:]*::(I[A-Za-z]+)::~?(I[A-Za-z]+)\\(\\)$")
    continue()
  endif()
  set(ok FALSE)
  foreach(prefix ${allowed})
    string(FIND "${name}" "${prefix}" at)
    if(at EQUAL 0)
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    list(APPEND unexpected "${name}")
  endif()
endforeach()
if(unexpected)
  string(REPLACE ";" "\n  " shown "${unexpected}")
  message(FATAL_ERROR "host functions outside the host contract imported:\n  ${shown}")
endif()
message(STATUS "host imports: within the host contract")

// The manifest language of velk-fvbuild: one firmware volume per manifest,
// its files and their sections, parsed into a VolumeSpec with every data
// file loaded. The grammar, as the comment at the top of a manifest gives it:
//
//   Tokens are separated by white space; "..." quotes a token, in which a
//   backslash escapes " and itself; # starts a comment to the end of the
//   line; ${VAR} is replaced by the value given with -D VAR=value (an
//   unknown VAR is an error).
//   Relative paths are taken from the manifest's folder. Numbers are decimal
//   or 0x hex, with an optional K or M suffix.
//
//   volume <fv-name-guid> {
//     block-size <n>              default 0x1000
//     erase-polarity <0|1>        default 1
//     size <n>                    default: the smallest multiple of block-size
//     file-system <ffs2|ffs3>     default: ffs2, or ffs3 when a file needs it
//     file <guid> <type> [align <n>] [fixed] [no-checksum] {
//       <section>...              or, for a file without sections: DATA <data>...
//     }
//   }
//
//   <type>: RAW FREEFORM SECURITY_CORE PEI_CORE DXE_CORE PEIM DRIVER
//     COMBINED_PEIM_DRIVER APPLICATION MM FV_IMAGE COMBINED_MM_DXE MM_CORE
//     MM_STANDALONE MM_CORE_STANDALONE, or a number.
//   <section>:
//     PE32 <data> | TE <data> | PIC <data> | COMPAT16 <data> | RAW <data>
//     UI "<name>"                      user interface name (UCS-2, terminated)
//     VERSION <build> "<string>"       version section
//     FREEFORM <subtype-guid> <data>   freeform subtype-GUID section
//     DEPEX TRUE | DEPEX <guid>...     DXE dependency expression: TRUE, or
//                                      all the protocols; no DEPEX line, no
//                                      dependency section
//     PEI_DEPEX ..., MM_DEPEX ...      the same for those section types
//     SECTION <type> <data>            any other leaf section type (a number)
//     LZMA { <section>... }            GUID-defined section, LZMA-encoded
//     GUIDED <guid> [required] { <section>... }
//                                      GUID-defined section stored as it is
//     COMPRESS { <section>... }        compression section, not compressed
//     DISPOSABLE { <section>... }      disposable section
//     FV_IMAGE <manifest>              the volume of a nested manifest
//   <data>: <path> | text "<string>" | hex <digits> | fill <count> <byte>
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hosttools/fvbuild/volume_spec.h"

namespace fvbuild {

class ManifestParser {
 public:
  explicit ManifestParser(std::map<std::string, std::string> defines) : Defines_(std::move(defines)) {}

  // Parses the manifest at path (and every manifest it nests); false with
  // *error ("file:line: what") on the first problem.
  bool ParseFile(const std::string& path, VolumeSpec* out, std::string* error);
  // Parses manifest text; relative paths are taken from baseDir, name is
  // used in messages.
  bool ParseText(const std::string& text, const std::string& baseDir, const std::string& name, VolumeSpec* out,
                 std::string* error);

  // Every file read so far (manifests and data), for a build's dependencies.
  const std::vector<std::string>& Inputs() const { return Inputs_; }

 private:
  friend class ManifestReader;
  std::map<std::string, std::string> Defines_;
  std::vector<std::string> Inputs_;
  unsigned Depth_ = 0;
};

}  // namespace fvbuild

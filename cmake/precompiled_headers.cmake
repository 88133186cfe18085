# Precompiled headers for the test build. Most of a small file's compile
# there is parsing the same standard headers (and, in a test, GoogleTest)
# again, so each target parses them once: about a quarter to a third less
# compiling for most files. The JSON library is left out: only a fifth of
# the files include it, and the larger header costs every other file more
# to load than it saves those.
#
# The optimised builds go without. There GCC 12 reports false overlaps and
# overflows inside libstdc++'s string copies, and which of them it reports,
# where, changes with the precompiled header; without it the one kind left
# is -Wrestrict (see CMakeLists.txt). Compiling each file on its own there
# also shows a file that leans on a header it does not include.
option(TIDEMARROW_PRECOMPILED_HEADERS "Precompile the headers most files include" ${TIDEMARROW_SANITIZE})

# The standard headers most of the core's files include.
set(TIDEMARROW_COMMON_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <sstream> <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>)

# TARGET's files are compiled with the common headers, and with those named
# after it too.
function(tidemarrow_precompile_headers target)
  if(TIDEMARROW_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${TIDEMARROW_COMMON_HEADERS} ${ARGN})
  endif()
endfunction()

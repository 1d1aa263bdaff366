# cvtb_version_note(<target> [VERSION major.minor.build.revision])
# Stamps the target with its version in an ELF note (owner "CVTB", type "VERS"), which the
# GetFileVersionInfoW stand-in reads from the file. The version is the project's unless given.
function(cvtb_version_note target)
  cmake_parse_arguments(V "" "VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${CMAKE_PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)
  list(GET parts 3 revision)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
  file(CONFIGURE OUTPUT ${source} CONTENT [=[
/* Generated: the version note of @target@. */
struct cvtb_version_note {
  unsigned int namesz, descsz, type;
  char name[8];
  unsigned int parts[4];
};
__attribute__((section(".note.cvtb.version"), aligned(4), used))
static const struct cvtb_version_note cvtb_version = {
    5, 16, 0x53524556, "CVTB", {@major@u, @minor@u, @build@u, @revision@u}};
]=] @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

// Every path argument of the module's commands, and the project name that
// becomes a folder name, refuses a NUL byte before anything is read or
// written.
#include "projects/fs_util.h"
#include "testing/project_support.h"

namespace rm::projects {

using namespace rm::testing;
namespace {

// Runs the commands against a folder holding one file and one project, then checks that the folder
// is unchanged. The setup matters: a path cut off at its NUL byte would name the existing "p", so
// a command that let it through could read, fill or delete that project.
TEST(PathArguments, ANulByteIsRefusedByEveryCommand) {
  TempDir d;
  write_file(d / "f", "x");
  make_dir(d / "p/videos");
  // The length is given because a string built from the bare literal would end at the NUL. With 3,
  // all of 'p', NUL and 'x' are kept.
  const std::string bad = d / std::string("p\0x", 3);
  const json cfg = config("P");
  struct Case {
    const char* cmd;
    json args;
  };
  // Each case carries a single bad value, so the refusal can only be due to that one.
  // transfer_folder_content appears twice, once for each of its paths.
  const Case cases[] = {
      {"create_project_setup", {{"rootPath", bad}, {"projectName", "P"}, {"config", cfg}}},
      {"create_project_setup", {{"rootPath", d.str()}, {"projectName", "P"}, {"config", config(std::string("P\0x", 3))}}},
      {"save_project_config", {{"path", bad}, {"config", cfg}}},
      {"load_project_config", {{"path", bad}}},
      {"list_projects", {{"rootPath", bad}}},
      {"delete_project", {{"path", bad}}},
      {"save_project_data", {{"projectPath", bad}, {"data", "x"}, {"timestamp", 1}}},
      {"list_project_files", {{"projectPath", bad}}},
      {"read_specific_file", {{"projectPath", bad}, {"fileName", "f"}}},
      {"load_latest_project", {{"projectPath", bad}}},
      {"load_specific_project", {{"projectPath", bad}, {"fileName", "f"}}},
      {"init_workspace_structure", {{"path", bad}}},
      {"init_settings_structure", {{"path", bad}}},
      {"read_settings_file", {{"path", bad}}},
      {"save_settings_file", {{"path", bad}, {"content", "x"}}},
      {"transfer_folder_content", {{"oldPath", d / "p"}, {"newPath", bad}}},
      {"transfer_folder_content", {{"oldPath", bad}, {"newPath", d / "n"}}},
      {"copy_file", {{"source", d / "f"}, {"destination", bad}}},
      {"move_file", {{"source", bad}, {"destination", d / "g"}}},
      {"rename_file", {{"oldPath", d / "f"}, {"newPath", bad}}},
      {"delete_file", {{"path", bad}}},
      {"list_assets", {{"projectPath", bad}}},
      {"import_asset", {{"projectPath", d / "p"}, {"filePath", bad}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    expect_error(call(c.cmd, c.args), nul_path_refusal());
  }
  EXPECT_EQ(entries(d.str()), (std::vector<std::string>{"f", "p"}));
  EXPECT_EQ(entries(d / "p"), (std::vector<std::string>{"videos"}));
  EXPECT_TRUE(entries(d / "p/videos").empty());
}

}  // namespace
}  // namespace rm::projects

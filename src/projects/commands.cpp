#include "projects/commands.h"

#include "projects/file_ops.h"
#include "projects/project_list.h"
#include "projects/project_setup.h"
#include "projects/settings_folders.h"
#include "projects/snapshots.h"
#include "projects/system_gpus.h"

namespace rm {

void register_project_commands(Registry& r) {
  using namespace projects;

  // Project settings.
  r.bind("create_project_setup", [](const Args& a, CallContext&) {
    return create_project_setup(a.text("rootPath"), a.text("projectName"), a.any("config"));
  });
  r.bind("save_project_config",
         [](const Args& a, CallContext&) { return save_project_config(a.text("path"), a.any("config")); });
  r.bind("load_project_config", [](const Args& a, CallContext&) { return load_project_config(a.text("path")); });

  // Project list.
  r.bind("list_projects", [](const Args& a, CallContext&) { return list_projects(a.text("rootPath")); });
  r.bind("delete_project", [](const Args& a, CallContext&) { return delete_project(a.text("path")); });

  // Snapshots.
  r.bind("save_project_data", [](const Args& a, CallContext&) {
    return save_project_data(a.text("projectPath"), a.text("data"), a.u64("timestamp"));
  });
  r.bind("list_project_files",
         [](const Args& a, CallContext&) { return list_project_files(a.text("projectPath")); });
  r.bind("read_specific_file", [](const Args& a, CallContext&) {
    return read_specific_file(a.text("projectPath"), a.text("fileName"));
  });
  r.bind("load_latest_project",
         [](const Args& a, CallContext&) { return load_latest_project(a.text("projectPath")); });
  r.bind("load_specific_project", [](const Args& a, CallContext&) {
    return load_specific_project(a.text("projectPath"), a.text("fileName"));
  });

  // Settings and workspace folders.
  r.bind("init_workspace_structure",
         [](const Args& a, CallContext&) { return init_workspace_structure(a.text("path")); });
  r.bind("init_settings_structure",
         [](const Args& a, CallContext&) { return init_settings_structure(a.text("path")); });
  r.bind("read_settings_file", [](const Args& a, CallContext&) { return read_settings_file(a.text("path")); });
  r.bind("save_settings_file",
         [](const Args& a, CallContext&) { return save_settings_file(a.text("path"), a.text("content")); });
  r.bind("transfer_folder_content", [](const Args& a, CallContext&) {
    return transfer_folder_content(a.text("oldPath"), a.text("newPath"));
  });
  r.bind("get_system_gpus", [](const Args&, CallContext&) { return Outcome::value(system_gpus()); });

  // File operations and media import.
  r.bind("copy_file",
         [](const Args& a, CallContext&) { return copy_file(a.text("source"), a.text("destination")); });
  r.bind("move_file",
         [](const Args& a, CallContext&) { return move_file(a.text("source"), a.text("destination")); });
  r.bind("rename_file",
         [](const Args& a, CallContext&) { return rename_file(a.text("oldPath"), a.text("newPath")); });
  r.bind("delete_file", [](const Args& a, CallContext&) { return delete_file(a.text("path")); });
  r.bind("list_assets", [](const Args& a, CallContext&) { return list_assets(a.text("projectPath")); });
  r.bind("import_asset",
         [](const Args& a, CallContext&) { return import_asset(a.text("projectPath"), a.text("filePath")); });
}

}  // namespace rm

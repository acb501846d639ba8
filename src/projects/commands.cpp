/*
 * Ties command names to the functions that carry them out, in the registry the caller passes in.
 */
#include "projects/commands.h"

#include "projects/file_ops.h"
#include "projects/project_list.h"
#include "projects/project_setup.h"
#include "projects/settings_folders.h"
#include "projects/snapshots.h"
#include "projects/system_gpus.h"

namespace rm {

// The functions live in rm::projects and this one in rm; the using-directive in the body lets
// their names stand unqualified without affecting the rest of rm.
void register_project_commands(Registry& r) {
  using namespace projects;

  // Project settings.
  r.bind<"create_project_setup">(create_project_setup);
  // The name is a template argument, fixed at compile time and separate from the function:
  // renaming the function does not change the command.
  r.bind<"save_project_config">(save_project_config);
  r.bind<"load_project_config">(load_project_config);

  // Project list.
  r.bind<"list_projects">(list_projects);
  r.bind<"delete_project">(delete_project);

  // Snapshots.
  r.bind<"save_project_data">(save_project_data);
  r.bind<"list_project_files">(list_project_files);
  r.bind<"read_specific_file">(read_specific_file);
  r.bind<"load_latest_project">(load_latest_project);
  r.bind<"load_specific_project">(load_specific_project);

  // Settings and workspace folders.
  r.bind<"init_workspace_structure">(init_workspace_structure);
  r.bind<"init_settings_structure">(init_settings_structure);
  r.bind<"read_settings_file">(read_settings_file);
  r.bind<"save_settings_file">(save_settings_file);
  r.bind<"transfer_folder_content">(transfer_folder_content);
  // The lambda wraps the result of system_gpus() in an Outcome, which commands such as copy_file
  // and list_assets return themselves.
  r.bind<"get_system_gpus">([] { return Outcome::value(system_gpus()); });

  // File operations and media import.
  r.bind<"copy_file">(copy_file);
  r.bind<"move_file">(move_file);
  r.bind<"rename_file">(rename_file);
  r.bind<"delete_file">(delete_file);
  r.bind<"list_assets">(list_assets);
  r.bind<"import_asset">(import_asset);
}

}  // namespace rm

/*
 * Creates, saves and loads a project folder whose settings live in projectConfig.json. Names and
 * clashes are checked before the first write, and a failed step ends the call with an error text.
 * Saving takes the record's own name as the folder name, so a changed name moves the folder as
 * well. Loading reads the file, parses it and answers the record as compact JSON.
 */
#include "projects/project_setup.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/text.h"
#include "projects/fs_util.h"
#include "projects/project_settings.h"

namespace rm::projects {

std::string invalid_project_name_text() {
  return "Invalid project name: it must be a single folder name (not empty, not \".\" or \"..\", "
         "without \"/\")";
}

Outcome create_project_setup(const std::string& root_path, const std::string& project_name,
                             const ProjectSettings& settings) {
  // A NUL would end the path early once it reaches mkdir() as a C string, so it is refused before
  // the path is built.
  if (has_nul(project_name)) return Outcome::error(invalid_project_name_text());
  // The stored name becomes a folder name when the project is renamed.
  if (has_nul(settings.name)) return Outcome::error(nul_path_refusal());
  const std::string folder = join(root_path, project_name);

  // Looked up before the form of the name is checked: in an existing root, "" and ".." lead to
  // folders that exist and get this answer, while "x/y" with no such folder goes on to the next
  // check.
  if (exists(folder)) return Outcome::error("A project with this name already exists in this folder.");
  if (!is_single_name(project_name)) return Outcome::error(invalid_project_name_text());

  if (int err = create_dir_all(folder))
    return Outcome::error("Failed to create directory: " + platform::os_error_text(err));

  if (auto failure = platform::replace_file(join(folder, kConfigFileName), settings_pretty(settings),
                                            platform::edit_in_place_write()))
    return Outcome::error("Failed to write config file: " + platform::os_error_text(failure->err));

  console_line("🚀 New project initialized at: " + platform::debug_quote(folder));

  for (const char* sub : {"videos", "exports"}) {
    if (mkdir(join(folder, sub).c_str(), 0777) != 0) return Outcome::error(platform::os_error_text(errno));
  }
  return Outcome::text(platform::lossy_utf8(folder));
}

Outcome save_project_config(const std::string& path, const ProjectSettings& settings) {
  std::optional<std::string> parent = parent_of(path);
  if (!parent) return Outcome::error("Não foi possível encontrar a pasta pai");

  if (!is_single_name(settings.name)) return Outcome::error(invalid_project_name_text());
  const std::string new_folder = join(*parent, settings.name);
  // Compared part by part, so "/w/Film/" saved under the name Film counts as unchanged although
  // the strings differ.
  const bool renamed = components(path) != components(new_folder);

  // A clash is refused before anything is written, so the old folder never
  // ends up holding settings that carry another project's name.
  if (renamed && exists(new_folder)) return Outcome::error("Already exist a project with this name!");

  // Written under the old path first; the rename below then carries the file along with the rest
  // of the folder.
  if (auto failure = platform::replace_file(join(path, kConfigFileName), settings_pretty(settings),
                                            platform::edit_in_place_write()))
    return Outcome::error("Erro ao gravar projectConfig.json: " + platform::os_error_text(failure->err));

  if (renamed) {
    if (int err = rename_no_replace(path, new_folder))
      return Outcome::error("Err to rename project: " + platform::os_error_text(err));
  }
  return Outcome::text(platform::lossy_utf8(new_folder));
}

Outcome load_project_config(const std::string& path) {
  console_line("🔍 Tentando ler projeto em: " + path);

  // Sends one text to both the console and the caller, so the two agree.
  auto failed = [](const std::string& text) {
    console_line("❌ " + text);
    return Outcome::error(text);
  };
  const std::string file = join(path, kConfigFileName);
  if (!exists(file)) return failed("Arquivo não encontrado: " + platform::debug_quote(file));

  std::string text, error;
  if (!read_text_file(file, kSettingsReadLimit, text, error)) return failed("Erro de leitura no disco: " + error);

  std::optional<ProjectSettings> settings = parse_settings_text(text, error);
  if (!settings) return failed("JSON Inválido ou campos faltando: " + error);

  console_line("✅ Projeto '" + settings->name + "' carregado com sucesso!");
  return Outcome::raw_json(settings_compact(*settings));
}

}  // namespace rm::projects

#include "bridge/routes.h"

#include "bridge/handlers/agents.h"
#include "bridge/handlers/browser.h"
#include "bridge/handlers/devices.h"
#include "bridge/handlers/events.h"
#include "bridge/handlers/files.h"
#include "bridge/handlers/find.h"
#include "bridge/handlers/kiosk.h"
#include "bridge/handlers/memory.h"
#include "bridge/handlers/owner.h"
#include "bridge/handlers/permissions.h"
#include "bridge/handlers/pipelines.h"
#include "bridge/handlers/proactivity.h"
#include "bridge/handlers/projects.h"
#include "bridge/handlers/proposals.h"
#include "bridge/handlers/providers.h"
#include "bridge/handlers/questions.h"
#include "bridge/handlers/session_command.h"
#include "bridge/handlers/session_history.h"
#include "bridge/handlers/session_lifecycle.h"
#include "bridge/handlers/session_runs.h"
#include "bridge/handlers/session_views.h"
#include "bridge/handlers/skills.h"
#include "bridge/handlers/speech.h"
#include "bridge/handlers/system.h"
#include "bridge/handlers/terminal.h"
#include "bridge/handlers/unsupported.h"
#include "bridge/handlers/users.h"
#include "bridge/handlers/voice.h"
#include "bridge/handlers/workspaces.h"

namespace orva {
namespace {

using enum Method;

// clang-format off
const Route routes[] = {
    // Health and events
    {Get,    "/api/v1/health",                                  get_health},
    {Get,    "/global/health",                                  get_health},
    {Get,    "/api/v1/events",                                  global_event},

    // The owner and the body
    {Post,   "/api/v1/auth/setup",                              setup_auth},
    {Post,   "/api/v1/auth/disable",                            disable_auth},
    {Get,    "/api/v1/auth/status",                             auth_status},
    {Post,   "/api/v1/auth/logout",                             logout},
    {Get,    "/api/v1/auth/key/export",                         export_key},
    {Get,    "/api/v1/auth/login-mode",                         get_login_mode},
    {Put,    "/api/v1/auth/login-mode",                         set_login_mode},
    {Get,    "/api/v1/auth/body-name",                          get_body_name},
    {Put,    "/api/v1/auth/body-name",                          set_body_name},
    {Put,    "/api/v1/auth/owner",                              update_owner},

    // Devices and pairing
    {Get,    "/api/v1/auth/devices",                            list_devices},
    {Delete, "/api/v1/auth/devices/{id}",                       revoke_device},
    {Post,   "/api/v1/auth/pair/request",                       pair_request},
    {Get,    "/api/v1/auth/pair/pending",                       pair_pending},
    {Post,   "/api/v1/auth/pair/approve",                       pair_approve},
    {Post,   "/api/v1/auth/pair/reject",                        pair_reject},
    {Get,    "/api/v1/auth/pair/status/{code}",                 pair_status},

    // Users
    {Get,    "/api/v1/auth/users",                              list_users},
    {Post,   "/api/v1/auth/users",                              register_user},
    {Post,   "/api/v1/auth/users/activate",                     activate_user},
    {Post,   "/api/v1/auth/users/owner-login",                  owner_login},
    {Post,   "/api/v1/auth/users/import",                       user_import},
    {Get,    "/api/v1/auth/users/import/pending",               import_pending},
    {Post,   "/api/v1/auth/users/import/approve",               import_approve},
    {Post,   "/api/v1/auth/users/import/reject",                import_reject},
    {Get,    "/api/v1/auth/users/import/status/{fingerprint}",  import_status},
    {Delete, "/api/v1/auth/users/{fingerprint}",                delete_user},
    {Post,   "/api/v1/auth/users/{fingerprint}/avatar",         update_user_avatar},

    // Agents
    {Get,    "/api/v1/agents",                                  get_agents},
    {Get,    "/api/v1/agents/{id}",                             get_agent},
    {Post,   "/api/v1/agents/{id}",                             save_agent},
    {Delete, "/api/v1/agents/{id}",                             delete_agent},
    {Post,   "/api/v1/agents/{id}/preview-prompt",              preview_agent_prompt},

    // What agents ask of the user
    {Get,    "/api/v1/permissions",                             get_permissions},
    {Post,   "/api/v1/permissions/{id}/reply",                  permission_reply},
    {Get,    "/api/v1/questions",                               get_questions},
    {Post,   "/api/v1/questions/{id}/reply",                    question_reply},
    {Post,   "/api/v1/questions/{id}/reject",                   question_reject},

    // Workspaces and projects
    {Get,    "/api/v1/workspaces",                              list_workspaces},
    {Post,   "/api/v1/workspaces",                              open_workspace},
    {Get,    "/api/v1/workspaces/{id}",                         get_workspace},
    {Delete, "/api/v1/workspaces/{id}",                         close_workspace},
    {Get,    "/api/v1/projects",                                get_projects},
    {Get,    "/api/v1/projects/current",                        get_project_current},
    {Patch,  "/api/v1/projects/{id}",                           update_project},
    {Post,   "/api/v1/projects/{id}/init-git",                  init_project_git},
    {Get,    "/api/v1/path",                                    get_path},
    {Get,    "/api/v1/find",                                    find_text},
    {Get,    "/api/v1/find/file",                               find_file},
    {Get,    "/api/v1/find/symbol",                             find_symbol},

    // Sessions
    {Get,    "/api/v1/sessions",                                list_sessions},
    {Post,   "/api/v1/sessions",                                create_session},
    {Get,    "/api/v1/sessions/status",                         get_session_status},
    {Get,    "/api/v1/sessions/summaries",                      get_session_summaries},
    {Get,    "/api/v1/sessions/{id}",                           get_session},
    {Patch,  "/api/v1/sessions/{id}",                           update_session},
    {Delete, "/api/v1/sessions/{id}",                           destroy_session},
    {Post,   "/api/v1/sessions/{id}/prompt",                    send_prompt},
    {Post,   "/api/v1/sessions/{id}/prompt-async",              send_prompt_async},
    {Post,   "/api/v1/sessions/{id}/cancel",                    cancel_prompt},
    {Post,   "/api/v1/sessions/{id}/tool-result",               send_tool_result},
    {Post,   "/api/v1/sessions/{id}/command",                   run_session_command},
    {Post,   "/api/v1/sessions/{id}/config",                    update_session_config},
    {Get,    "/api/v1/sessions/{id}/messages",                  get_session_messages},
    {Get,    "/api/v1/sessions/{id}/diff",                      get_session_diff},
    {Get,    "/api/v1/sessions/{id}/todo",                      get_session_todo},
    {Post,   "/api/v1/sessions/{id}/revert",                    revert_session},
    {Post,   "/api/v1/sessions/{id}/unrevert",                  unrevert_session},

    // Files and terminal
    {Get,    "/api/v1/files",                                   list_files},
    {Get,    "/api/v1/files/list",                              list_files},
    {Get,    "/api/v1/files/content",                           get_file_content},
    {Get,    "/api/v1/files/status",                            get_file_status},
    {Post,   "/api/v1/files/write",                             write_file_content},
    {Post,   "/api/v1/files/create",                            create_file},
    {Delete, "/api/v1/files/delete",                            delete_file},
    {Post,   "/api/v1/files/rename",                            rename_file},
    {Get,    "/api/v1/files/exists",                            file_exists},
    {Post,   "/api/v1/terminal/exec",                           terminal_exec},

    // Pipelines and proposals
    {Get,    "/api/v1/pipelines",                               list_pipelines},
    {Post,   "/api/v1/pipelines",                               create_pipeline},
    {Get,    "/api/v1/pipelines/{id}",                          get_pipeline},
    {Delete, "/api/v1/pipelines/{id}",                          delete_pipeline},
    {Post,   "/api/v1/pipelines/{id}/execute",                  execute_pipeline},
    {Get,    "/api/v1/proposals",                               get_proposals},
    {Post,   "/api/v1/proposals",                               create_proposal},
    {Patch,  "/api/v1/proposals/{id}",                          update_proposal},
    {Delete, "/api/v1/proposals/{id}",                          delete_proposal},

    // Version control and the app store, which the daemon does not have
    {Get,    "/api/v1/vcs",                                     get_vcs_info},
    {Get,    "/api/v1/vcs/status",                              vcs_not_implemented},
    {Get,    "/api/v1/vcs/diff",                                vcs_not_implemented},
    {Get,    "/api/v1/appstore/catalog",                        appstore_not_implemented},
    {Get,    "/api/v1/appstore/repo-manifest",                  appstore_not_implemented},
    {Get,    "/api/v1/appstore/entry",                          appstore_not_implemented},
    {Get,    "/api/v1/appstore/verify",                         appstore_not_implemented},

    // Memory and skills
    {Get,    "/api/v1/memory",                                  list_memories},
    {Post,   "/api/v1/memory",                                  create_memory},
    {Delete, "/api/v1/memory/{id}",                             delete_memory},
    {Get,    "/api/v1/skills",                                  list_skills},
    {Post,   "/api/v1/skills/install",                          install_skill},
    {Get,    "/api/v1/skills/{name}",                           get_skill},
    {Delete, "/api/v1/skills/{name}",                           delete_skill},

    // Browser
    {Post,   "/api/v1/browser/command",                         browser_command},
    {Post,   "/api/v1/browser/mission",                         browser_mission},

    // Voice, speech and the kiosk's display
    {Post,   "/api/v1/voice/speak",                             speak},
    {Post,   "/api/v1/voice/speak-stream",                      speak_stream},
    {Post,   "/api/v1/voice/preview",                           preview_voice},
    {Post,   "/api/v1/voice/synthesize",                        synthesize},
    {Get,    "/api/v1/voice/status",                            speech_status},
    {Get,    "/api/v1/voice/config",                            get_voice_config},
    {Post,   "/api/v1/voice/config",                            update_voice_config},
    {Get,    "/api/v1/voice/voices",                            list_voices},
    {Get,    "/api/v1/voice/accents",                           list_accents},
    {Post,   "/api/v1/voice/preload",                           preload_voice},
    {Post,   "/api/v1/voice/transcribe",                        transcribe},
    {Post,   "/api/v1/kiosk/suspend",                           kiosk_suspend},
    {Post,   "/api/v1/kiosk/wake",                              kiosk_wake},
    {Get,    "/api/v1/kiosk/status",                            kiosk_status},

    // System
    {Get,    "/api/v1/proactivity",                             get_proactivity},
    {Post,   "/api/v1/proactivity",                             set_proactivity},
    {Get,    "/api/v1/commands",                                get_commands},
    {Get,    "/api/v1/mcp",                                     get_mcp},
    {Get,    "/api/v1/ptys/shells",                             pty_shells},
    {Delete, "/api/v1/ptys/{id}",                               pty_remove},

    // Providers and models
    {Get,    "/api/v1/config",                                  get_config},
    {Post,   "/api/v1/config",                                  post_config},
    {Patch,  "/api/v1/config",                                  post_config},
    {Get,    "/api/v1/providers",                               list_providers},
    {Get,    "/api/v1/providers/auth",                          get_providers_auth},
    {Get,    "/api/v1/providers/config",                        get_config_providers},
    {Put,    "/api/v1/providers/{providerID}/auth",             set_provider_auth},
    {Delete, "/api/v1/providers/{providerID}/auth",             delete_provider_auth},
    {Post,   "/api/v1/providers/{providerID}/oauth/authorize",  provider_oauth_authorize},
    {Post,   "/api/v1/providers/{providerID}/oauth/callback",   provider_oauth_callback},
    {Get,    "/api/v1/models",                                  list_models},
    {Get,    "/api/v1/models/available",                        list_available_models},
};
// clang-format on

}  // namespace

std::span<const Route> api_routes() {
    return routes;
}

}  // namespace orva

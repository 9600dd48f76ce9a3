#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area memory_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "memory", .operations = {
        {Get, "/api/v1/memory", "list_memories",
         {json(200, "Lista de memorias visibles"), {503, "Backend de memoria no inicializado"}},
         no_body,
         "GET /api/v1/memory — lista las memorias del llamador (filtro por\n"
         "fingerprint: cada usuario ve SOLO las suyas; el dueño ve todas)."},
        {Post, "/api/v1/memory", "create_memory",
         {json(200, "Memoria creada"),
          {400, "Content vacío o kind inválido"},
          not_a_record(),
          {503, "Backend de memoria no inicializado"}},
         component("CreateMemoryRequest"),
         "POST /api/v1/memory — crea una memoria. El dueño (owner) se estampa con\n"
         "el fingerprint del llamador: cada usuario solo ve/borra las suyas.\n"
         "Body: `{\"content\": \"...\", \"kind\"?: \"semantic\", \"metadata\"?: {...}}`\n"
         "→ `{\"ok\": true, \"memory\": {...}}`."},
        {Delete, "/api/v1/memory/{id}", "delete_memory",
         {json(200, "Memoria borrada"),
          {404, "No existe o no es del llamador"},
          {503, "Backend de memoria no inicializado"}},
         no_body,
         "DELETE /api/v1/memory/{id} — borra una memoria. Solo el dueño de la\n"
         "memoria (o el dueño del cuerpo, que ve todo) puede borrarla; una memoria\n"
         "ajena responde 404 (no se filtra la existencia)."},
    }};
    // clang-format on
}

}  // namespace orva::openapi

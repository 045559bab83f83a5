#pragma once

namespace lumaro {

// Makes every GridView offer its row actions (Editar, Excluir, Baixar Comissão, …) as
// accessible actions, beside what Qt's own table interface offers: a screen reader or a test
// driver runs them without opening the context menu. Installed once, by the first grid.
void installGridAccessible();

} // namespace lumaro

target_sources(vorrel_core PRIVATE
)

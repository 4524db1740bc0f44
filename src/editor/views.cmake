target_sources(vorrel_ui PRIVATE
)
